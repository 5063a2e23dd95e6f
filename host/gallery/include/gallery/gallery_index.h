#pragma once
// OUT/index.json: one entry a picture, by path, with what the gallery made of it (its
// rows, whether it was cut, its files and their sizes, the settings used), its SAUCE
// record's fields or null, and an error for a picture that could not be rendered. The
// source's size, time and hash are kept in it, for the next run to tell what changed.
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "gallery/picture_files.h"
#include "gallery/picture_render.h"
#include "gallery/picture_walk.h"

namespace host::gallery {

// What a whole run was asked for: a picture made with other settings is made again.
struct RunSettings {
  int Scale = 1;
  int ThumbWidth = 240;
  bool FollowSauce = true;
};

inline constexpr char kIndexFormat[] = "vuriduz-gallery 1";

// The output files of a picture, relative to OUT.
std::string PngPathOf(const std::string& path);
std::string ThumbPathOf(const std::string& path);

nlohmann::json RenderedEntry(const PictureSource& source, const RenderedPicture& picture,
                             const PictureFiles& files, const RunSettings& settings);
nlohmann::json ErrorEntry(const PictureSource& source, const std::string& error,
                          const RunSettings& settings);

// Whether `entry` (of an earlier run) still stands for `source` as it is now: the same
// settings, size and time, no error, and both of its files still in `out`. With `hash`
// the time may differ when the content's hash is the same.
bool StillCurrent(const nlohmann::json& entry, const PictureSource& source,
                  const RunSettings& settings, const std::filesystem::path& out,
                  const std::optional<uint64_t>& hash = std::nullopt);
// Whether only the time stands between `entry` and `source`: a hash decides.
bool SameSizeAndSettings(const nlohmann::json& entry, const PictureSource& source,
                         const RunSettings& settings, const std::filesystem::path& out);

// One picture's entry as a run holds it: its compact JSON text, with what the run needs of
// it without parsing it again. Text, not a parsed document: an archive's hundred thousand
// entries take some hundred megabytes so, and more than a gigabyte parsed.
struct IndexEntry {
  std::string Path;
  bool Failed = false;  // it has an error
  std::string Json;
};
IndexEntry Stored(const nlohmann::json& entry);
// The entry's document again; null when its text is not JSON.
nlohmann::json Parsed(const IndexEntry& entry);

// The entries of an earlier index by path; none for a missing or unreadable one. The file
// is read an entry at a time, never parsed whole.
std::map<std::string, IndexEntry> ReadIndex(const std::filesystem::path& file);

// The whole index as index.json holds it: the format, the run's settings and totals, then
// the entries in the order given, one a line.
std::string IndexText(const std::vector<IndexEntry>& entries, const RunSettings& settings);

std::string HashText(uint64_t hash);

}  // namespace host::gallery
