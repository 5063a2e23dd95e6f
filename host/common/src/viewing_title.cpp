#include "host/viewing_title.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "host/line_speed.h"
#include "host/utf8.h"

namespace host {

namespace {

void AppendSanitised(std::string& title, std::string_view name) {
  // Each step takes at least one byte, so this ends.
  for (std::string_view rest(name); !rest.empty();) {
    const Utf8Char u = DecodeUtf8(rest);
    AppendUtf8(title, u.What == Utf8Char::Status::kOk ? u.Character : U'\uFFFD');
    rest.remove_prefix(std::max<size_t>(u.Length, 1));
  }
}

}  // namespace

std::filesystem::path PictureName(const std::filesystem::path& host_path) {
  // The nearest ancestor that is a directory on the host: below it, a pack's members.
  std::filesystem::path directory = host_path.parent_path();
  for (std::error_code error; !directory.empty() && directory != directory.root_path();
       directory = directory.parent_path()) {
    if (std::filesystem::is_directory(directory, error)) break;
  }
  const std::filesystem::path name = host_path.lexically_relative(directory);
  return name.empty() ? host_path.filename() : name;
}

std::string ViewingTitle(const ViewingTracker& viewing, const TitleFacts& facts) {
  std::string title = "Vuriduz \u2014 ";
  if (const auto& picture = viewing.Viewed()) {
    AppendSanitised(title, PictureName(picture->HostPath).string());
    if (picture->Closed && !picture->ReadToEnd) title += " \u2014 the first 255 rows";
  } else {
    AppendSanitised(title, viewing.Directory().string());
    if (const auto cut = viewing.DirectoryCut()) {
      title += " \u2014 " + std::to_string(cut->Listed) + " of " + std::to_string(cut->Total) +
               " entries";
    }
  }
  if (facts.Baud != 0) {
    title += " \u2014 " + LineSpeedText(facts.Baud);
    if (facts.Paced) title += ", F9: all at once";
  }
  if (facts.Recording) title += " \u2014 recording (Shift+F2 stops)";
  if (!facts.Notice.empty()) title += " \u2014 " + facts.Notice;
  return title;
}

}  // namespace host
