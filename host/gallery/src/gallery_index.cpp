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

IndexEntry Stored(const json& entry) {
  IndexEntry stored;
  const json& path = entry.value("path", json());
  if (path.is_string()) stored.Path = path.get<std::string>();
  const json& error = entry.value("error", json());
  stored.Failed = !error.is_null();
  // Names from the host may be any bytes: what is not UTF-8 becomes U+FFFD.
  stored.Json = entry.dump(-1, ' ', false, json::error_handler_t::replace);
  return stored;
}

json Parsed(const IndexEntry& entry) {
  json parsed = json::parse(entry.Json, nullptr, /*allow_exceptions=*/false);
  return parsed.is_discarded() ? json() : parsed;
}

std::map<std::string, IndexEntry> ReadIndex(const fs::path& file) {
  std::map<std::string, IndexEntry> entries;
  std::ifstream in(file, std::ios::binary);
  if (!in) return entries;
  // Each element of "pictures" is taken as it ends and dropped from the document, so no
  // more than one entry is held parsed.
  std::string key;
  const auto take = [&](int depth, json::parse_event_t event, json& parsed) {
    if (depth == 1 && event == json::parse_event_t::key) key = parsed.get<std::string>();
    if (depth != 2 || event != json::parse_event_t::object_end || key != "pictures") return true;
    if (parsed.contains("path") && parsed["path"].is_string()) {
      IndexEntry entry = Stored(parsed);
      std::string path = entry.Path;
      entries.emplace(std::move(path), std::move(entry));
    }
    return false;
  };
  const json index = json::parse(in, take, /*allow_exceptions=*/false);
  if (index.is_discarded() || !index.is_object() || index.value("format", "") != kIndexFormat ||
      !index.contains("pictures") || !index["pictures"].is_array())
    entries.clear();
  return entries;
}

std::string IndexText(const std::vector<IndexEntry>& entries, const RunSettings& settings) {
  size_t failed = 0, size = 0;
  for (const IndexEntry& e : entries) {
    failed += e.Failed;
    size += e.Json.size() + 2;
  }
  const json totals = {{"pictures", entries.size()}, {"failed", failed}};
  std::string text;
  text.reserve(size + 256);
  text += "{\"format\":" + json(kIndexFormat).dump();
  text += ",\"generator\":" + json(std::string("vuriduz-gallery ") + kVersion).dump();
  text += ",\"settings\":" + SettingsOf(settings).dump();
  text += ",\"totals\":" + totals.dump();
  text += ",\"pictures\":[";
  for (size_t i = 0; i < entries.size(); ++i) {
    text += i == 0 ? "\n" : ",\n";
    text += entries[i].Json;
  }
  text += "\n]}\n";
  return text;
}

}  // namespace host::gallery
