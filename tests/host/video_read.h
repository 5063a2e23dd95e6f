#pragma once
// A recording read back through libavformat and libavcodec, as a player reads it: the
// codecs, the frame rate the container gives, every picture with the time it begins,
// and the sound as the decoder gives it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace host::testing {

struct DecodedPicture {
  double Start = 0;              // seconds
  std::vector<uint32_t> Pixels;  // 0x00RRGGBB, packed rows
};

struct DecodedVideo {
  std::string Error;  // why it could not be read; empty when it could
  std::string Container, VideoCodec, AudioCodec;
  double FrameRate = 0;  // the video stream's average, as the container has it
  int FrameRateNum = 0, FrameRateDen = 0;
  int Width = 0, Height = 0;
  std::vector<DecodedPicture> Pictures;
  int SampleRate = 0;
  std::vector<float> Sound;  // mono, full scale 1.0 (a 16-bit sample s is s / 32768)
};

DecodedVideo ReadVideo(const std::filesystem::path& file);

// The peak signal-to-noise ratio of two pictures of one size over their RGB channels,
// in dB (infinity when identical).
double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

// The correlation of two sounds' loudness over 10 ms windows, each at its own rate:
// 1 when one is the other scaled.
double EnvelopeCorrelation(const std::vector<float>& a, int a_rate, const std::vector<float>& b,
                           int b_rate);

}  // namespace host::testing
