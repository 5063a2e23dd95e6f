#include "record/video_format.h"

#include <cctype>

namespace host {

namespace {

struct Ending {
  const char* Name;
  VideoFormat Format;
};
constexpr Ending kEndings[] = {{"mkv", VideoFormat::kMkv},
                               {"webm", VideoFormat::kWebm},
                               {"mp4", VideoFormat::kMp4},
                               {"png", VideoFormat::kApng},
                               {"gif", VideoFormat::kGif}};

}  // namespace

std::optional<VideoFormat> VideoFormatOf(const std::filesystem::path& file) {
  std::string ending = file.extension().string();
  if (ending.empty()) return std::nullopt;
  ending.erase(0, 1);
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Ending& e : kEndings) {
    if (ending == e.Name) return e.Format;
  }
  return std::nullopt;
}

bool HasSound(VideoFormat format) {
  return !IsAnimation(format);
}

bool IsAnimation(VideoFormat format) {
  return format == VideoFormat::kApng || format == VideoFormat::kGif;
}

const char* FormatEnding(VideoFormat format) {
  for (const Ending& e : kEndings) {
    if (e.Format == format) return e.Name;
  }
  return "";
}

std::string VideoEndingsText() {
  std::string text;
  for (const Ending& e : kEndings) {
    if (!text.empty()) text += ", ";
    text += std::string(".") + e.Name;
  }
  return text;
}

}  // namespace host
