#pragma once
// Archives for the tests, written here with libarchive's writer (and LHA by hand, which it
// cannot write), ZIPs patched by hand into the damaged and hostile ones packs turn up as,
// and scratch directories.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace pc::test {

namespace fs = std::filesystem;

// --- Fixtures: archives written here with libarchive's writer -------------------------------

enum class Kind {
  ZipDeflate,
  ZipStored,
  SevenZip,
  Tar,
  TarGz,
  TarBz2,
  TarXz,
  TarZst,
  TarLz4,
  TarLzip,
  TarZ,
};
inline constexpr Kind kAllKinds[] = {
    Kind::ZipDeflate, Kind::ZipStored, Kind::SevenZip, Kind::Tar,     Kind::TarGz, Kind::TarBz2,
    Kind::TarXz,      Kind::TarZst,    Kind::TarLz4,   Kind::TarLzip, Kind::TarZ};

struct KindInfo {
  const char* Name;
  int (*Filter)(struct archive*);
};

inline KindInfo InfoOf(Kind kind) {
  switch (kind) {
    case Kind::ZipDeflate:
      return {"zip deflate", nullptr};
    case Kind::ZipStored:
      return {"zip stored", nullptr};
    case Kind::SevenZip:
      return {"7z", nullptr};
    case Kind::Tar:
      return {"tar", nullptr};
    case Kind::TarGz:
      return {"tar.gz", archive_write_add_filter_gzip};
    case Kind::TarBz2:
      return {"tar.bz2", archive_write_add_filter_bzip2};
    case Kind::TarXz:
      return {"tar.xz", archive_write_add_filter_xz};
    case Kind::TarZst:
      return {"tar.zst", archive_write_add_filter_zstd};
    case Kind::TarLz4:
      return {"tar.lz4", archive_write_add_filter_lz4};
    case Kind::TarLzip:
      return {"tar.lz", archive_write_add_filter_lzip};
    case Kind::TarZ:
      return {"tar.Z", archive_write_add_filter_compress};
  }
  return {"?", nullptr};
}

// A kind prints by its name in test lists and messages.
inline void PrintTo(Kind kind, std::ostream* os) {
  *os << InfoOf(kind).Name;
}
inline const char* KindName(Kind kind) {
  return InfoOf(kind).Name;
}

// Whether this libarchive writes `kind` by itself: a compression it lacks would run a program.
inline bool Writable(Kind kind) {
  if (InfoOf(kind).Filter == nullptr) return true;
  struct archive* w = archive_write_new();
  const bool builtIn = InfoOf(kind).Filter(w) == ARCHIVE_OK;
  archive_write_free(w);
  return builtIn;
}

struct Member {
  std::string Path;
  std::string Data;
  bool Directory = false;
};

// The writer turns names into UTF-8 or UTF-16 through the locale, as the reader does.
class Utf8Locale {
 public:
  Utf8Locale() {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8 != locale_t{}) previous_ = uselocale(utf8);
  }
  ~Utf8Locale() {
    if (previous_ != locale_t{}) uselocale(previous_);
  }

 private:
  locale_t previous_{};
};

inline la_ssize_t Append(struct archive*, void* out, const void* data, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

inline std::string Write(Kind kind, const std::vector<Member>& members,
                         const char* passphrase = nullptr) {
  Utf8Locale locale;
  std::string out;
  struct archive* w = archive_write_new();
  switch (kind) {
    case Kind::ZipDeflate:
    case Kind::ZipStored:
      archive_write_set_format_zip(w);
      archive_write_set_options(
          w, kind == Kind::ZipStored ? "zip:compression=store" : "zip:compression=deflate");
      break;
    case Kind::SevenZip:
      archive_write_set_format_7zip(w);
      break;
    default:
      archive_write_set_format_pax_restricted(w);
      break;
  }
  if (InfoOf(kind).Filter != nullptr) InfoOf(kind).Filter(w);
  if (passphrase != nullptr) {
    archive_write_set_options(w, "zip:encryption=zipcrypt");
    archive_write_set_passphrase(w, passphrase);
  }
  archive_write_set_bytes_in_last_block(w, 1);
  archive_write_open2(w, &out, nullptr, &Append, nullptr, nullptr);
  for (const Member& m : members) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_copy_pathname(e, m.Path.c_str());
    archive_entry_set_filetype(e, m.Directory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(e, m.Directory ? 0755 : 0644);
    archive_entry_set_mtime(e, 700000000, 0);
    archive_entry_set_size(e, m.Directory ? 0 : static_cast<la_int64_t>(m.Data.size()));
    EXPECT_GE(archive_write_header(w, e), ARCHIVE_WARN) << archive_error_string(w);
    if (!m.Directory && !m.Data.empty()) archive_write_data(w, m.Data.data(), m.Data.size());
    archive_entry_free(e);
  }
  archive_write_close(w);
  archive_write_free(w);
  return out;
}

// libarchive reads LHA but cannot write it: a level-0 archive of stored (-lh0-) members,
// laid out by hand.
inline std::string Lha(const std::vector<Member>& members) {
  const auto le = [](std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
  };
  std::string out;
  for (const Member& m : members) {
    uint16_t crc = 0;
    for (const char c : m.Data) {
      crc ^= static_cast<uint8_t>(c);
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    std::string h = "-lh0-";
    le(h, static_cast<uint32_t>(m.Data.size()), 4);  // packed
    le(h, static_cast<uint32_t>(m.Data.size()), 4);  // original
    le(h, 0, 2);                                     // time
    le(h, (16 << 9) | (1 << 5) | 1, 2);              // 1 January 1996
    h += '\x20';                                     // DOS attribute: archive
    h += '\0';                                       // header level
    h += static_cast<char>(m.Path.size());
    h += m.Path;
    le(h, crc, 2);
    uint8_t sum = 0;
    for (const char c : h) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    out += static_cast<char>(h.size());
    out += static_cast<char>(sum);
    out += h + m.Data;
  }
  return out + '\0';
}

// Deterministic bytes that do not compress, for sizes that mean something.
inline std::string Noise(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  for (char& c : out) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  return out;
}

// --- Patching ZIPs by hand: the headers of one member, or the end record --------------------

inline constexpr size_t kLocalName = 30, kCentralName = 46;

inline uint16_t Get16(const std::string& z, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(z[at]) | static_cast<uint8_t>(z[at + 1]) << 8);
}
inline void Put32(std::string& z, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) z[at + i] = static_cast<char>(v >> (8 * i));
}
inline void Put16(std::string& z, size_t at, uint16_t v) {
  z[at] = static_cast<char>(v);
  z[at + 1] = static_cast<char>(v >> 8);
}

// Calls `patch(zip, offset of the header, central)` for the local and the central header of
// every member named `name` (every member when it is empty).
inline void PatchMember(std::string& zip, std::string_view name,
                        const std::function<void(std::string&, size_t, bool)>& patch) {
  for (size_t at = 0; at + kCentralName <= zip.size(); ++at) {
    const bool local = zip.compare(at, 4, "PK\3\4") == 0;
    const bool central = zip.compare(at, 4, "PK\1\2") == 0;
    if (!local && !central) continue;
    const size_t nameAt = at + (central ? kCentralName : kLocalName);
    const size_t length = Get16(zip, at + (central ? 28 : 26));
    if (name.empty() || zip.compare(nameAt, length, name) == 0) patch(zip, at, central);
  }
}

inline size_t EndRecord(const std::string& zip) {
  return zip.rfind("PK\5\6");
}

// A ZIP as a stream writer leaves it when cut short: local headers that say "sizes follow
// the data", and a directory that is cut off, so that no size is known before the end.
inline std::string WithoutDirectory(std::string zip) {
  PatchMember(zip, "", [](std::string& z, size_t at, bool central) {
    if (central) return;
    Put16(z, at + 6, Get16(z, at + 6) | 0x0008);
    for (size_t field = 14; field < 26; ++field) z[at + field] = '\0';  // CRC and sizes
  });
  return zip.substr(0, zip.find("PK\1\2") + 10);
}

// --- Scratch files -------------------------------------------------------------------------

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vuriduz-archive-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) base_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!base_.empty()) fs::remove_all(base_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  fs::path File(const std::string& name, const std::string& bytes) const {
    const fs::path path = base_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  void Dir(const std::string& name) const { fs::create_directories(base_ / name); }
  const fs::path& Base() const { return base_; }

 private:
  fs::path base_;
};

}  // namespace pc::test
