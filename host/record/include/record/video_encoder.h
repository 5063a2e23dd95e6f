#pragma once
// One recording written through FFmpeg's libraries: pictures of one size (0x00RRGGBB,
// packed rows) numbered by the machine's frame, at 70,086/1,000 frames a second, and the
// chip's 16-bit mono sound, in the container of the format. .mkv keeps both exactly
// (FFV1 in 8-bit RGB, FLAC at the chip's rate); .webm and .mp4 are Y'CbCr with the sound
// resampled to 48 kHz, what players take: 4:2:0 where every pixel of the VGA's covers
// 2 x 2 of the picture's, full chroma otherwise (a shaded block alternates colours from
// one pixel to the next, which 4:2:0 blurs into a third colour); the animations keep each distinct
// picture once with its duration, the PNG in 8-bit RGB and the GIF through a fixed palette whose
// first 16 entries are the VGA's colours. One thread feeds an encoder.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "host/monitor.h"
#include "record/video_format.h"

namespace host {

struct VideoSettings {
  VideoFormat Format = VideoFormat::kMkv;
  int Width = 0, Height = 0;  // 1 to 8192 each
  bool Sound = true;          // a sound track (never in an animation)
  bool HalfChroma = false;    // .webm and .mp4 in 4:2:0 (else 4:4:4)
  int SampleRate = 49716;     // of the samples given
};

// Whether a picture of the VGA's `frame_width` x 400 pixels placed in a box of the given
// size loses nothing of its colours in 4:2:0: square pixels at an even scale, on even
// rows and columns.
bool HalfChromaKeepsPicture(int frame_width, Aspect aspect, int box_width, int box_height);

// The encoder lives in vuriduz-record.so with FFmpeg's libraries, loaded on the first
// recording, so a run that records nothing loads none of them.
class VideoEncoder {
 public:
  // Starts a new file at `path` (over whatever is there). Null, with one line in *error,
  // when the recording library or an encoder in the installed FFmpeg is missing, or the
  // file can't be made.
  static std::unique_ptr<VideoEncoder> Open(const std::filesystem::path& path,
                                            const VideoSettings& settings, std::string* error);
  virtual ~VideoEncoder() = default;

  // The picture of machine frame `frame`, Width x Height pixels. Frames come in rising
  // order; one that is not later than the last is ignored, and a gap holds the picture
  // before it.
  virtual void AddFrame(int64_t frame, const uint32_t* pixels) = 0;
  // Samples that follow the ones before; the track starts with the first frame.
  virtual void AddSamples(const int16_t* samples, size_t count) = 0;
  // Ends the streams (the last picture lasts one frame) and closes the file. False, with
  // the first failure's reason, when anything could not be encoded or written.
  virtual bool Finish(std::string* error) = 0;
  virtual bool Failed() const = 0;
};

}  // namespace host
