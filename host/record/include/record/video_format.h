#pragma once
// The kinds of recording a file name asks for, by its ending: a lossless video (.mkv),
// videos for sharing (.webm, .mp4), and animations without sound (.png, .gif).
#include <filesystem>
#include <optional>
#include <string>

namespace host {

enum class VideoFormat : uint8_t {
  kMkv,   // FFV1 and FLAC at the chip's rate: every pixel and sample as they were
  kWebm,  // VP9 and Opus
  kMp4,   // H.264 and AAC
  kApng,  // animated PNG: each distinct picture once, with its duration
  kGif,   // the same as a GIF
};

// The format of a file name's ending (any case); none for another ending.
std::optional<VideoFormat> VideoFormatOf(const std::filesystem::path& file);

// Whether the format keeps sound, and whether it merges repeated pictures.
bool HasSound(VideoFormat format);
bool IsAnimation(VideoFormat format);

// "webm", "mkv", ...: the ending a recording of the format is given.
const char* FormatEnding(VideoFormat format);

// The line --help gives for the endings: ".mkv, .webm, .mp4, .png, .gif".
std::string VideoEndingsText();

}  // namespace host
