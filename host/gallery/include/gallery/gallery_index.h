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

// The entries of an earlier index by path; none for a missing or unreadable one.
std::map<std::string, nlohmann::json> ReadIndex(const std::filesystem::path& file);

// The whole index: the run's settings, the totals, and the entries in path order.
nlohmann::json IndexDocument(std::vector<nlohmann::json> entries, const RunSettings& settings);

std::string HashText(uint64_t hash);

}  // namespace host::gallery
