#include "gallery/gallery_index.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>

#include "gallery/sauce_fields.h"
#include "host/version.h"

namespace host::gallery {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json SettingsOf(const RunSettings& s) {
  return {{"scale", s.Scale}, {"thumb", s.ThumbWidth}, {"sauce_settings", s.FollowSauce}};
}

json SauceOf(const std::optional<SauceFields>& f) {
  if (!f) return nullptr;
  return {{"version", f->Version},
          {"title", f->Title},
          {"author", f->Author},
          {"group", f->Group},
          {"date", f->Date},
          {"file_size", f->FileSize},
          {"data_type", f->DataType},
          {"file_type", f->FileType},
          {"tinfo1", f->TInfo1},
          {"tinfo2", f->TInfo2},
          {"tinfo3", f->TInfo3},
          {"tinfo4", f->TInfo4},
          {"comment_count", f->CommentCount},
          {"flags", f->Flags},
          {"font", f->FontName},
          {"comments", f->Comments}};
}

json SourceOf(const PictureSource& s, std::optional<uint64_t> hash) {
  json j = {{"size", s.Size}, {"modified_ns", s.ModifiedNs}};
  j["hash"] = hash ? json(HashText(*hash)) : json(nullptr);
  return j;
}

json Base(const PictureSource& source, const RunSettings& settings) {
  // A host file the DOS view does not show (a FIFO) has no DOS name.
  const json dos_path = source.DosPath.empty() ? json(nullptr) : json(source.DosPath);
  return {{"path", source.Path}, {"dos_path", dos_path}, {"settings", SettingsOf(settings)}};
}

bool FilesPresent(const json& entry, const fs::path& out) {
  for (const char* key : {"png", "thumb"}) {
    const json& f = entry.value(key, json());
    if (!f.is_object() || !f.contains("path") || !f["path"].is_string()) return false;
    std::error_code ec;
    if (!fs::is_regular_file(out / f["path"].get<std::string>(), ec)) return false;
  }
  return true;
}

}  // namespace

std::string HashText(uint64_t hash) {
  char text[32];
  std::snprintf(text, sizeof text, "fnv1a64:%016" PRIx64, hash);
  return text;
}

std::string PngPathOf(const std::string& path) {
  return path + ".png";
}
std::string ThumbPathOf(const std::string& path) {
  return path + ".thumb.png";
}

json RenderedEntry(const PictureSource& source, const RenderedPicture& picture,
                   const PictureFiles& files, const RunSettings& settings) {
  json j = Base(source, settings);
  PictureSource as_read = source;
  as_read.Size = picture.Source.Size;
  j["source"] = SourceOf(as_read, picture.Source.Hash);
  j["size"] = picture.Source.Size;
  j["rows_used"] = picture.RowsUsed;
  j["rows"] = picture.Rows;
  j["cut"] = picture.Cut;
  j["png"] = {{"path", PngPathOf(source.Path)}, {"width", files.Width}, {"height", files.Height}};
  j["thumb"] = {{"path", ThumbPathOf(source.Path)},
                {"width", files.ThumbWidth},
                {"height", files.ThumbHeight}};
  j["display"] = {
      {"ice", picture.Ice},
      {"letter_spacing", picture.LetterSpacing},
      {"from_sauce", picture.FromSauce},
      {"aspect", picture.RecordAspect ? json(AspectName(*picture.RecordAspect)) : json(nullptr)}};
  j["sauce"] = SauceOf(ReadSauceFields(picture.Source.Tail));
  j["error"] = nullptr;
  return j;
}

json ErrorEntry(const PictureSource& source, const std::string& error,
                const RunSettings& settings) {
  json j = Base(source, settings);
  j["source"] = SourceOf(source, std::nullopt);
  j["size"] = source.Size;
  j["rows_used"] = nullptr;
  j["rows"] = nullptr;
  j["cut"] = nullptr;
  j["png"] = nullptr;
  j["thumb"] = nullptr;
  j["display"] = nullptr;
  j["sauce"] = nullptr;
  j["error"] = error;
  return j;
}

bool SameSizeAndSettings(const json& entry, const PictureSource& source,
                         const RunSettings& settings, const fs::path& out) {
  try {
    return entry.at("error").is_null() && entry.at("settings") == SettingsOf(settings) &&
           entry.at("source").at("size").get<int64_t>() == source.Size &&
           entry.at("dos_path") == json(source.DosPath) && FilesPresent(entry, out);
  } catch (const json::exception&) {
    return false;  // an entry of another shape stands for nothing
  }
}

bool StillCurrent(const json& entry, const PictureSource& source, const RunSettings& settings,
                  const fs::path& out, const std::optional<uint64_t>& hash) {
  if (!SameSizeAndSettings(entry, source, settings, out)) return false;
  try {
    const json& s = entry.at("source");
    if (hash) return s.at("hash").is_string() && s.at("hash").get<std::string>() == HashText(*hash);
    return s.at("modified_ns").get<int64_t>() == source.ModifiedNs;
  } catch (const json::exception&) {
    return false;
  }
}

std::map<std::string, json> ReadIndex(const fs::path& file) {
  std::map<std::string, json> entries;
  std::ifstream in(file, std::ios::binary);
  if (!in) return entries;
  json index = json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (!index.is_object() || index.value("format", "") != kIndexFormat) return entries;
  if (!index.contains("pictures") || !index["pictures"].is_array()) return entries;
  for (json& e : index["pictures"]) {
    if (e.is_object() && e.contains("path") && e["path"].is_string()) {
      std::string path = e["path"].get<std::string>();
      entries.emplace(std::move(path), std::move(e));
    }
  }
  return entries;
}

json IndexDocument(std::vector<json> entries, const RunSettings& settings) {
  size_t failed = 0;
  for (const json& e : entries) failed += !e.at("error").is_null();
  json index = {{"format", kIndexFormat},
                {"generator", std::string("vuriduz-gallery ") + kVersion},
                {"settings", SettingsOf(settings)},
                {"totals", {{"pictures", entries.size()}, {"failed", failed}}}};
  index["pictures"] = json::array();
  for (json& e : entries) index["pictures"].push_back(std::move(e));
  return index;
}

}  // namespace host::gallery
