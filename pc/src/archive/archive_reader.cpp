#include "archive/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "archive/archive_library.h"
#include "archive/member_path.h"

namespace pc {

namespace archive_detail {
// Which readers a pass registers. Only the formats art comes in, and never raw, empty or
// mtree: with those, any file at all (a picture, a text) would be an "archive".
enum class Formats : uint8_t {
  All,
  AllButZipDirectory,  // a ZIP directory too long to read, see ZipDirectoryBytes
  ZipLocalHeaders,     // a ZIP whose directory is missing or broken: its local headers
};
// What passing a member's data costs: nothing (a seek, or skipping its compressed bytes),
// its declared size (7z decodes what comes before a member in its block), or whatever
// decompressing it takes (a compressed tar, RAR's solid blocks, a ZIP read without its
// directory), which is then measured.
enum class SkipCost : uint8_t { Free, Declared, Measured };
}  // namespace archive_detail

namespace {
using archive_detail::Formats;
using archive_detail::SkipCost;

// Only reached once a pass has started, which needs the library open.
const ArchiveLibrary& Lib() {
  return *OpenArchiveLibrary();
}

// A host file is read in blocks of this size: a ZIP's central directory or a member's data
// in a few reads, without copying much more than a header needs when it seeks.
constexpr size_t kFileBlock = 32 * 1024;
// A data block that brings no bytes still counts as this much work, so a reader that keeps
// answering with empty blocks ends like any other.
constexpr uint64_t kEmptyBlockWork = 4096;
// A member is decompressed this much at a time: a few milliseconds between stop checks.
constexpr size_t kDataSlice = 1 << 20;

// libarchive turns names into the charset of the thread's locale. Under "C" that is ASCII,
// and a UTF-8 or UTF-16 name with any other character comes out as nothing; under C.UTF-8
// those names come out as UTF-8 and names stored without a charset come out as stored.
// Only this thread's locale changes, and only while libarchive is at work.
class Utf8Names {
 public:
  Utf8Names() {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8 != locale_t{}) previous_ = uselocale(utf8);
  }
  ~Utf8Names() {
    if (previous_ != locale_t{}) uselocale(previous_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t previous_{};
};

using RegisterFilter = int (*)(struct archive*);

// The compressions a tar (or another format) may come in, those libarchive has built in:
// one it would hand to an outside program is never registered. Nor is LZMA-alone (.lzma),
// whose header has no signature to tell it from a picture.
const std::vector<RegisterFilter>& BuiltInFilters() {
  static const std::vector<RegisterFilter> filters = [] {
    const RegisterFilter all[] = {
        Lib().ReadSupportFilterGzip, Lib().ReadSupportFilterBzip2, Lib().ReadSupportFilterXz,
        Lib().ReadSupportFilterLzip, Lib().ReadSupportFilterZstd,  Lib().ReadSupportFilterCompress,
        Lib().ReadSupportFilterLz4,
    };
    std::vector<RegisterFilter> out;
    for (RegisterFilter filter : all) {
      struct archive* probe = Lib().ReadNew();
      if (probe != nullptr && filter(probe) == ARCHIVE_OK) out.push_back(filter);
      Lib().ReadFree(probe);
    }
    return out;
  }();
  return filters;
}

void RegisterFormats(struct archive* a, Formats formats) {
  if (formats == Formats::ZipLocalHeaders) {
    Lib().ReadSupportFormatZipStreamable(a);
  } else {
    if (formats == Formats::All) Lib().ReadSupportFormatZipSeekable(a);
    Lib().ReadSupportFormat7zip(a);
    Lib().ReadSupportFormatRar(a);
    Lib().ReadSupportFormatRar5(a);
    Lib().ReadSupportFormatLha(a);
    Lib().ReadSupportFormatTar(a);
  }
  for (RegisterFilter filter : BuiltInFilters()) filter(a);
}

SkipCost SkipCostOf(struct archive* a, Formats formats) {
  if (formats == Formats::ZipLocalHeaders) return SkipCost::Measured;
  const int format = Lib().Format(a) & ARCHIVE_FORMAT_BASE_MASK;
  const bool filtered = Lib().FilterCount(a) > 1;
  if (format == ARCHIVE_FORMAT_ZIP) return SkipCost::Free;
  if ((format == ARCHIVE_FORMAT_TAR || format == ARCHIVE_FORMAT_LHA) && !filtered) {
    return SkipCost::Free;
  }
  if (format == ARCHIVE_FORMAT_7ZIP) return SkipCost::Declared;
  return SkipCost::Measured;
}

std::string FormatNameOf(struct archive* a) {
  std::string name;
  switch (Lib().Format(a) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP:
      name = "ZIP";
      break;
    case ARCHIVE_FORMAT_7ZIP:
      name = "7z";
      break;
    case ARCHIVE_FORMAT_RAR:
      name = "RAR";
      break;
    case ARCHIVE_FORMAT_RAR_V5:
      name = "RAR5";
      break;
    case ARCHIVE_FORMAT_LHA:
      name = "LHA";
      break;
    case ARCHIVE_FORMAT_TAR:
      name = "tar";
      break;
    default:
      name = "archive";
      break;
  }
  if (Lib().FilterCount(a) > 1) {
    const char* filter = Lib().FilterName(a, 0);
    if (filter != nullptr) name += std::string(".") + filter;
  }
  return name;
}

std::string ErrorOf(struct archive* a, const char* fallback) {
  const char* text = Lib().ErrorString(a);
  return text != nullptr ? text : fallback;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

namespace archive_detail {

// Where an archive's bytes are: a host file as it was when listed, or memory.
struct Source {
  std::filesystem::path Path;
  struct stat Identity = {};
  bool InMemory = false;
  std::span<const uint8_t> Memory;
  ArchiveBytes Keep;  // what holds Memory, when the source owns it
};

// One pass of libarchive over the source, from its start. Member reads keep one as a
// cursor, so reading members in archive order never starts over.
struct Session {
  std::shared_ptr<const Source> From;
  struct archive* Archive = nullptr;
  int Fd = -1;
  uint64_t Size = 0;
  uint64_t Pos = 0;
  std::unique_ptr<uint8_t[]> Block;
  bool HostError = false;
  ArchiveBudget* Budget = nullptr;  // its work and its stop; none for a look at a file
  bool Stopped = false;
  SkipCost Skip = SkipCost::Free;
  uint32_t Next = 0;     // the member the next header read gives
  bool Pending = false;  // member Next-1's data is neither read nor drained

  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (Archive != nullptr) Lib().ReadFree(Archive);
    if (Fd >= 0) ::close(Fd);
    if (Budget != nullptr) Budget->GiveWindow(DecoderBytes);
  }
  uint64_t DecoderBytes = 0;  // what its decompressor's window is charged

  // A pass over `from`: a host file is opened again (or `fd` adopted) and must still be the
  // one listed. Null with `fault` and `error` set when that fails or no format knows it.
  static std::unique_ptr<Session> Start(std::shared_ptr<const Source> from, Formats formats, int fd,
                                        ArchiveBudget* budget, ArchiveFault& fault,
                                        std::string& error);
  // What a failure of libarchive's is: a stop, the host file's, or the data's.
  ArchiveFault Failure() const {
    return Stopped     ? ArchiveFault::Stopped
           : HostError ? ArchiveFault::HostFile
                       : ArchiveFault::Unreadable;
  }
  // Asked between blocks of work: true once the drive's stop check said so.
  bool StopAsked() {
    if (!Stopped && Budget != nullptr && Budget->ShouldStop()) Stopped = true;
    return Stopped;
  }

  static la_ssize_t Read(struct archive* a, void* self, const void** buffer);
  static la_int64_t Seek(struct archive*, void* self, la_int64_t offset, int whence);
  static la_int64_t SkipAhead(struct archive*, void* self, la_int64_t request);

  // Reads and throws away the rest of member Next-1, adding what it decompressed to `work`
  // and spending it from the budget; fails when the data is damaged, the work passes what
  // is left or the work is stopped.
  ArchiveFault Drain(uint64_t& work, std::string& error);
};

}  // namespace archive_detail

using archive_detail::Session;
using archive_detail::Source;

namespace {

int OpenHostFile(const std::filesystem::path& path) {
  // Non-blocking, so that a FIFO given for an archive cannot hold the open.
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// Reads `size` bytes at `offset` of the source; false when they are not all there.
bool ReadAt(const Source& source, int fd, uint64_t offset, void* out, size_t size) {
  if (size == 0) return true;
  if (source.InMemory) {
    if (offset > source.Memory.size() || size > source.Memory.size() - offset) return false;
    std::memcpy(out, source.Memory.data() + offset, size);
    return true;
  }
  if (fd < 0) return false;
  ssize_t got;
  do {
    got = ::pread(fd, out, size, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(size);
}

uint32_t Le32(const uint8_t* p) {
  return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint64_t Le64(const uint8_t* p) {
  return Le32(p) | uint64_t{Le32(p + 4)} << 32;
}

uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t crc = 0xffffffff;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// The first and the last bytes of a source: what its format is told from.
struct Glance {
  uint64_t Size = 0;
  uint8_t Head[512];
  size_t HeadSize = 0;
  uint8_t Tail[16 * 1024];  // where libarchive looks for a ZIP's end record
  size_t TailSize = 0;

  Glance(const Source& source, int fd) {
    Size = source.InMemory ? source.Memory.size() : static_cast<uint64_t>(source.Identity.st_size);
    HeadSize = static_cast<size_t>(std::min<uint64_t>(Size, sizeof Head));
    TailSize = static_cast<size_t>(std::min<uint64_t>(Size, sizeof Tail));
    if (TailSize == Size) {
      // The tail is the whole file, head included: one read, as most pictures are small.
      if (!ReadAt(source, fd, 0, Tail, TailSize)) TailSize = 0;
      HeadSize = std::min(HeadSize, TailSize);
      if (HeadSize != 0) std::memcpy(Head, Tail, HeadSize);
      return;
    }
    if (!ReadAt(source, fd, 0, Head, HeadSize)) HeadSize = 0;
    if (!ReadAt(source, fd, Size - TailSize, Tail, TailSize)) TailSize = 0;
  }
  bool Starts(std::string_view magic, size_t at = 0) const {
    return HeadSize >= at + magic.size() && std::memcmp(Head + at, magic.data(), magic.size()) == 0;
  }
  // Where the last ZIP end record of the tail starts, or TailSize when there is none.
  size_t EndRecord() const {
    if (TailSize < 22) return TailSize;
    for (size_t end = TailSize - 22 + 1; end > 0;) {
      const void* p = ::memrchr(Tail, 'P', end);
      if (p == nullptr) break;
      const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(p) - Tail);
      if (std::memcmp(Tail + at, "PK\5\6", 4) == 0) return at;
      end = at;
    }
    return TailSize;
  }
};

// A tar header block: its checksum adds up (unsigned or signed, as tar writers differ), or
// it is all zeros.
bool LooksLikeTarHeader(const Glance& g) {
  if (g.HeadSize < 512) return false;
  uint32_t unsignedSum = 0;
  int32_t signedSum = 0;
  bool zeros = true;
  for (size_t i = 0; i < 512; ++i) {
    const uint8_t c = (i >= 148 && i < 156) ? ' ' : g.Head[i];
    unsignedSum += c;
    signedSum += static_cast<int8_t>(c);
    zeros = zeros && g.Head[i] == 0;
  }
  if (zeros) return true;
  uint32_t stored = 0;
  size_t i = 148;
  while (i < 156 && g.Head[i] == ' ') ++i;
  for (; i < 156 && g.Head[i] >= '0' && g.Head[i] <= '7'; ++i) {
    stored = stored * 8 + (g.Head[i] - '0');
  }
  return stored == unsignedSum || static_cast<int32_t>(stored) == signedSum;
}

// Whether any registered reader or filter could take the source for its own: a superset of
// their signatures, so that a picture is turned away without libarchive setting up a pass.
bool MightBeArchive(const Glance& g) {
  static constexpr std::string_view kPrefixes[] = {
      "PK",                  // ZIP, read by its local headers
      "MZ",                  // a self-extracting 7z, RAR, LHA or ZIP (DOS, Windows)
      "\177ELF",             // the same (Unix)
      "7z\274\257\047\034",  // 7z
      "Rar!\032\007",        // RAR and RAR5
      "\037\213",            // gzip
      "\037\235",            // compress
      "BZh",                 // bzip2
      "\3757zXZ",            // xz
      "LZIP",                // lzip
      "\050\265\057\375",    // zstd
      "\004\042\115\030",    // lz4
      "\002\041\114\030",    // lz4, legacy
  };
  for (const std::string_view prefix : kPrefixes) {
    if (g.Starts(prefix)) return true;
  }
  // zstd and lz4 skippable frames.
  if (g.HeadSize >= 4 && (g.Head[0] & 0xf0) == 0x50 && g.Starts("\x2a\x4d\x18", 1)) return true;
  // LHA: "-lh5-" and its kin after the header's size and checksum.
  if (g.Starts("-l", 2) && g.Starts("-", 6)) return true;
  return LooksLikeTarHeader(g) || g.EndRecord() < g.TailSize;
}

// Reads a variable-length integer of an xz header (7 bits a byte, low first).
bool XzNumber(std::span<const uint8_t> in, size_t& at, uint64_t& out) {
  out = 0;
  for (int shift = 0; shift < 63 && at < in.size(); shift += 7) {
    const uint8_t byte = in[at++];
    out |= uint64_t{byte & 0x7fu} << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

// The window a stream's decompressor will hold, as its first header declares it: an xz
// block's LZMA2 (or LZMA) dictionary, lzip's, zstd's window, bzip2's blocks; 0 for what
// keeps a small fixed window (deflate's 32 KiB) or declares nothing here.
uint64_t DecoderWindow(std::span<const uint8_t> h) {
  const auto starts = [&](std::string_view magic) {
    return h.size() >= magic.size() && std::memcmp(h.data(), magic.data(), magic.size()) == 0;
  };
  if (starts(std::string_view("\3757zXZ\0", 6)) && h.size() >= 14 && h[12] != 0) {
    // The first block header after the 12-byte stream header: its filter chain.
    const size_t end = std::min<size_t>(h.size(), 12 + (size_t{h[12]} + 1) * 4);
    const uint8_t flags = h[13];
    size_t at = 14;
    uint64_t skip = 0;
    if ((flags & 0x40) != 0 && !XzNumber(h.first(end), at, skip)) return 0;
    if ((flags & 0x80) != 0 && !XzNumber(h.first(end), at, skip)) return 0;
    uint64_t window = 0;
    for (int filter = 0; filter <= (flags & 3); ++filter) {
      uint64_t id = 0, size = 0;
      if (!XzNumber(h.first(end), at, id) || !XzNumber(h.first(end), at, size)) break;
      if (size > end - at) break;
      if (id == 0x21 && size >= 1) {
        const uint8_t bits = h[at] & 0x3f;
        window = bits >= 40 ? UINT32_MAX : uint64_t{2u | (bits & 1u)} << (bits / 2 + 11);
      } else if (id == 0x01 && size >= 5) {
        window = Le32(&h[at + 1]);
      }
      at += static_cast<size_t>(size);
    }
    return window;
  }
  if (starts("LZIP") && h.size() >= 6) {
    const uint64_t base = uint64_t{1} << (h[5] & 0x1f);
    return base - base / 16 * ((h[5] >> 5) & 7);
  }
  if (starts("\050\265\057\375") && h.size() >= 6 && (h[4] & 0x20) == 0) {
    const unsigned exponent = h[5] >> 3, mantissa = h[5] & 7;
    const uint64_t base = uint64_t{1} << (10 + exponent);
    return base + base / 8 * mantissa;
  }
  if (starts("BZh") && h.size() >= 4 && h[3] >= '1' && h[3] <= '9') {
    return static_cast<uint64_t>(h[3] - '0') *
           400'000;  // bzip2's decoder: about 4 bytes a block byte
  }
  return 0;
}

// Whether the source starts as one of the compressions a tar may come in.
bool StartsAsCompressedStream(const Glance& g) {
  static constexpr std::string_view kPrefixes[] = {
      "\037\213\010",      // gzip, deflated
      "\037\235",          // compress
      "BZh",               // bzip2
      "\3757zXZ\0",        // xz
      "LZIP\001",          // lzip
      "\050\265\057\375",  // zstd
      "\004\042\115\030",  // lz4
  };
  for (const std::string_view prefix : kPrefixes) {
    if (g.Starts(prefix)) return true;
  }
  return false;
}

// A ZIP whose directory is missing or broken can still be read by walking its local
// headers, which start the file.
bool StartsWithZipLocalHeader(const Glance& g) {
  return g.Starts("PK\3\4");
}

// Before its first entry, libarchive reads a ZIP's whole central directory: it walks records
// from the offset the end record gives up to the end record, whatever count that declares,
// at a few microseconds and a couple of hundred bytes a record. The bytes it would walk;
// 0 when there is no end record.
uint64_t ZipDirectoryBytes(const Glance& g, const Source& source, int fd) {
  const size_t at = g.EndRecord();
  if (at == g.TailSize) return 0;
  const uint64_t end = g.Size - g.TailSize + at;
  uint64_t start = Le32(g.Tail + at + 16);
  uint8_t zip64[56];
  if (at >= 20 && std::memcmp(g.Tail + at - 20, "PK\6\7", 4) == 0 &&
      ReadAt(source, fd, Le64(g.Tail + at - 20 + 8), zip64, sizeof zip64) &&
      std::memcmp(zip64, "PK\6\6", 4) == 0) {
    start = Le64(zip64 + 48);
  }
  return start < end ? end - start : 0;
}

// The readers of a first pass: a ZIP directory longer than a listing could use (128 bytes a
// record, where real ones take 50 to 100) is not read; its local headers are.
Formats FirstFormats(const Glance& g, const Source& source, int fd, const ArchiveLimits& limits) {
  const uint64_t useful = uint64_t{limits.Entries} * 128;
  return ZipDirectoryBytes(g, source, fd) > useful ? Formats::AllButZipDirectory : Formats::All;
}

// The charge a buffer being filled puts on the budget, given back unless the buffer is
// handed on.
class Charge {
 public:
  explicit Charge(ArchiveBudget& budget) : budget_(budget) {}
  ~Charge() { budget_.Give(bytes_); }
  Charge(const Charge&) = delete;
  Charge& operator=(const Charge&) = delete;
  bool Add(uint64_t bytes) {
    if (!budget_.Take(bytes)) return false;
    bytes_ += bytes;
    return true;
  }
  void Drop(uint64_t bytes) {
    budget_.Give(bytes);
    bytes_ -= bytes;
  }
  uint64_t Release() { return std::exchange(bytes_, 0); }

 private:
  ArchiveBudget& budget_;
  uint64_t bytes_ = 0;
};

}  // namespace

namespace archive_detail {

std::unique_ptr<Session> Session::Start(std::shared_ptr<const Source> from, Formats formats, int fd,
                                        ArchiveBudget* budget, ArchiveFault& fault,
                                        std::string& error) {
  if (OpenArchiveLibrary() == nullptr) {
    if (fd >= 0) ::close(fd);
    fault = ArchiveFault::NotAnArchive;
    error = "no archive library";
    return nullptr;
  }
  auto s = std::make_unique<Session>();
  s->From = std::move(from);
  s->Budget = budget;
  if (s->From->InMemory) {
    s->Size = s->From->Memory.size();
    if (fd >= 0) ::close(fd);
  } else {
    s->Fd = fd >= 0 ? fd : OpenHostFile(s->From->Path);
    struct stat now = {};
    if (s->Fd < 0 || ::fstat(s->Fd, &now) != 0 || !S_ISREG(now.st_mode)) {
      fault = ArchiveFault::HostFile;
      error = "the archive file cannot be opened";
      return nullptr;
    }
    if (!SameFile(now, s->From->Identity)) {
      fault = ArchiveFault::Changed;
      error = "the archive file changed since it was listed";
      return nullptr;
    }
    s->Size = static_cast<uint64_t>(now.st_size);
    s->Block = std::make_unique_for_overwrite<uint8_t[]>(kFileBlock);
  }
  // The decompressor's window, as the stream's header declares it, is held while the pass
  // is: one past what the budget could ever hold is no stream to read.
  {
    uint8_t head[64];
    const size_t n = static_cast<size_t>(std::min<uint64_t>(s->Size, sizeof head));
    const uint64_t window = ReadAt(*s->From, s->Fd, 0, head, n) ? DecoderWindow({head, n}) : 0;
    const uint64_t most =
        budget != nullptr ? budget->Limits().HeldBytes : ArchiveLimits{}.HeldBytes;
    if (window > most) {
      fault = ArchiveFault::NotAnArchive;
      error = "the stream's dictionary is larger than the memory allowed";
      return nullptr;
    }
    if (budget != nullptr) {
      if (!budget->TakeWindow(window)) {
        fault = ArchiveFault::OverBudget;
        error = "no memory left for the stream's dictionary";
        return nullptr;
      }
      s->DecoderBytes = window;
    }
  }
  s->Archive = Lib().ReadNew();
  if (s->Archive == nullptr) {
    fault = ArchiveFault::Unreadable;
    error = "out of memory";
    return nullptr;
  }
  RegisterFormats(s->Archive, formats);
  Lib().ReadSetCallbackData(s->Archive, s.get());
  Lib().ReadSetReadCallback(s->Archive, &Session::Read);
  Lib().ReadSetSeekCallback(s->Archive, &Session::Seek);
  Lib().ReadSetSkipCallback(s->Archive, &Session::SkipAhead);
  if (Lib().ReadOpen1(s->Archive) != ARCHIVE_OK) {
    fault = s->Stopped     ? ArchiveFault::Stopped
            : s->HostError ? ArchiveFault::HostFile
                           : ArchiveFault::NotAnArchive;
    error = ErrorOf(s->Archive, "no archive format recognised");
    return nullptr;
  }
  return s;
}

la_ssize_t Session::Read(struct archive* a, void* self, const void** buffer) {
  auto* s = static_cast<Session*>(self);
  *buffer = nullptr;
  if (s->StopAsked()) {
    Lib().SetError(a, ECANCELED, "stopped");
    return ARCHIVE_FATAL;
  }
  if (s->Pos >= s->Size) return 0;
  const uint64_t left = s->Size - s->Pos;
  if (s->From->InMemory) {
    *buffer = s->From->Memory.data() + s->Pos;
    s->Pos = s->Size;
    return static_cast<la_ssize_t>(left);
  }
  const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kFileBlock));
  ssize_t got;
  do {
    got = ::pread(s->Fd, s->Block.get(), want, static_cast<off_t>(s->Pos));
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    s->HostError = true;
    Lib().SetError(a, errno, "reading the archive file failed");
    return ARCHIVE_FATAL;
  }
  s->Pos += static_cast<uint64_t>(got);
  *buffer = s->Block.get();
  return got;
}

la_int64_t Session::Seek(struct archive*, void* self, la_int64_t offset, int whence) {
  auto* s = static_cast<Session*>(self);
  const int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<int64_t>(s->Pos)
                                            : static_cast<int64_t>(s->Size);
  if (offset < -base || offset > std::numeric_limits<int64_t>::max() - base) {
    return ARCHIVE_FATAL;
  }
  s->Pos = static_cast<uint64_t>(base + offset);
  return base + offset;
}

la_int64_t Session::SkipAhead(struct archive*, void* self, la_int64_t request) {
  auto* s = static_cast<Session*>(self);
  if (request <= 0) return 0;
  const uint64_t left = s->Pos < s->Size ? s->Size - s->Pos : 0;
  const uint64_t step = std::min<uint64_t>(left, static_cast<uint64_t>(request));
  s->Pos += step;
  return static_cast<la_int64_t>(step);
}

ArchiveFault Session::Drain(uint64_t& work, std::string& error) {
  Pending = false;
  for (;;) {
    const void* data = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int r = Lib().ReadDataBlock(Archive, &data, &size, &offset);
    if (r == ARCHIVE_EOF) return ArchiveFault::None;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      error = ErrorOf(Archive, "damaged member data");
      return Failure();
    }
    const uint64_t block = size != 0 ? size : kEmptyBlockWork;
    work += block;
    if (Budget != nullptr && !Budget->Spend(block)) {
      error = "more to decompress than the limit allows";
      return ArchiveFault::TooMuchWork;
    }
    if (StopAsked()) {
      error = "stopped";
      return ArchiveFault::Stopped;
    }
  }
}

}  // namespace archive_detail

ArchiveReader::ArchiveReader(std::shared_ptr<ArchiveBudget> budget) : budget_(std::move(budget)) {
  if (!budget_) budget_ = std::make_shared<ArchiveBudget>();
}

ArchiveReader::~ArchiveReader() = default;

// Opening an archive lists it once: its members' paths become a tree of entries
// (directories implied by a member's path become directories of their own). A member's
// bytes are decompressed into memory on its first read and shared while anyone holds
// them; every buffer is counted against an ArchiveBudget that several readers can share.
// Memory is bounded by the budget, the limits on the listing and a stream's declared
// window; work by ArchiveLimits::StreamBytes, whatever layers an operation goes through,
// with the budget's stop check between blocks. ARJ is not read: libarchive has no reader
// for it.
//
// Reads in archive order are cheap: a cursor goes on from the last member read. A read
// behind it starts over: a ZIP walks its local headers up to the member (about a
// microsecond each), a tar.gz or a solid archive decompresses what comes before it.
std::unique_ptr<ArchiveReader> ArchiveReader::OpenFile(const std::filesystem::path& path,
                                                       std::shared_ptr<ArchiveBudget> budget,
                                                       ArchiveFault* fault) {
  const int fd = OpenHostFile(path);
  auto source = std::make_shared<Source>();
  source->Path = path;
  if (fd < 0 || ::fstat(fd, &source->Identity) != 0 || !S_ISREG(source->Identity.st_mode)) {
    if (fd >= 0) ::close(fd);
    if (fault != nullptr) *fault = ArchiveFault::HostFile;
    return nullptr;
  }
  return Open(std::move(source), fd, std::move(budget), fault);
}

std::unique_ptr<ArchiveReader> ArchiveReader::OpenBytes(ArchiveBytes bytes,
                                                        std::shared_ptr<ArchiveBudget> budget,
                                                        ArchiveFault* fault) {
  if (!bytes) {
    if (fault != nullptr) *fault = ArchiveFault::NotAnArchive;
    return nullptr;
  }
  auto source = std::make_shared<Source>();
  source->InMemory = true;
  source->Memory = bytes->Bytes();
  source->Keep = std::move(bytes);
  return Open(std::move(source), -1, std::move(budget), fault);
}

std::unique_ptr<ArchiveReader> ArchiveReader::Open(std::shared_ptr<const Source> source, int fd,
                                                   std::shared_ptr<ArchiveBudget> budget,
                                                   ArchiveFault* fault) {
  Utf8Names names;
  std::unique_ptr<ArchiveReader> reader(new ArchiveReader(std::move(budget)));
  reader->budget_->CallBegins();
  reader->source_ = source;
  const auto glance = std::make_unique<Glance>(*source, fd);
  if (!MightBeArchive(*glance)) {
    if (fd >= 0) ::close(fd);
    if (fault != nullptr) *fault = ArchiveFault::NotAnArchive;
    return nullptr;
  }
  const bool zipHead = StartsWithZipLocalHeader(*glance);
  reader->formats_ = FirstFormats(*glance, *source, fd, reader->budget_->Limits());
  ArchiveFault f = ArchiveFault::None;
  auto session =
      Session::Start(source, reader->formats_, fd, reader->budget_.get(), f, reader->last_error_);
  if (session) f = reader->List(std::move(session));
  if (zipHead && f != ArchiveFault::None && f != ArchiveFault::HostFile &&
      f != ArchiveFault::Changed && f != ArchiveFault::Stopped) {
    reader->formats_ = Formats::ZipLocalHeaders;
    session =
        Session::Start(source, reader->formats_, -1, reader->budget_.get(), f, reader->last_error_);
    if (session) f = reader->List(std::move(session));
  }
  if (fault != nullptr) *fault = f;
  if (f != ArchiveFault::None) return nullptr;
  return reader;
}

ArchiveFault ArchiveReader::List(std::unique_ptr<Session> s) {
  const ArchiveLimits& limits = budget_->Limits();
  entries_.assign(1, ArchiveEntry{.IsDirectory = true, .Member = ArchiveEntry::kNoMember});
  directories_.clear();
  skip_work_.assign(1, 0);
  left_out_ = 0;
  complete_ = false;
  uint64_t work = 0;
  for (uint32_t member = 0; member < limits.Entries; ++member) {
    if (s->Pending && s->Skip == SkipCost::Measured) {
      const uint64_t before = work;
      if (s->Drain(work, last_error_) != ArchiveFault::None) break;
      skip_work_.back() += work - before;
    }
    // A listing the break cut short is no listing: it is not kept as the pack's.
    if (s->StopAsked()) return ArchiveFault::Stopped;
    struct archive_entry* header = nullptr;
    const int r = Lib().ReadNextHeader(s->Archive, &header);
    if (r == ARCHIVE_EOF) {
      complete_ = true;
      break;
    }
    if (r == ARCHIVE_FATAL) {
      last_error_ = ErrorOf(s->Archive, "damaged archive");
      if (member == 0 || s->Stopped) return s->Failure();
      break;
    }
    if (member == 0) {
      s->Skip = skip_ = SkipCostOf(s->Archive, formats_);
      format_name_ = FormatNameOf(s->Archive);
    }
    s->Next = member + 1;
    // A header libarchive could not use (RETRY, FAILED) still takes its place in the order.
    s->Pending = r == ARCHIVE_OK || r == ARCHIVE_WARN;
    const bool declared =
        s->Pending && s->Skip == SkipCost::Declared && Lib().EntrySizeIsSet(header);
    skip_work_.push_back(
        skip_work_.back() +
        (declared ? static_cast<uint64_t>(std::max<la_int64_t>(0, Lib().EntrySize(header))) : 0));
    if (s->Pending && !AddMember(header, member)) break;
  }
  if (s->Stopped) return ArchiveFault::Stopped;
  child_start_.assign(entries_.size() + 1, 0);
  for (size_t i = 1; i < entries_.size(); ++i) ++child_start_[entries_[i].Parent + 1];
  for (size_t i = 1; i < child_start_.size(); ++i) child_start_[i] += child_start_[i - 1];
  children_.assign(entries_.size() - 1, 0);
  std::vector<uint32_t> fill(child_start_.begin(), child_start_.end() - 1);
  for (size_t i = 1; i < entries_.size(); ++i) {
    children_[fill[entries_[i].Parent]++] = static_cast<uint32_t>(i);
  }
  directories_ = {};
  held_.assign(skip_work_.size() - 1, {});
  return ArchiveFault::None;
}

bool ArchiveReader::AddMember(struct archive_entry* header, uint32_t member) {
  const auto type = Lib().EntryFiletype(header);
  const bool isDirectory = type == AE_IFDIR;
  const bool isFile = (type == AE_IFREG || type == 0) && Lib().EntryHardlink(header) == nullptr;
  if (!isDirectory && !isFile) {
    ++left_out_;
    return true;
  }
  const char* stored = Lib().EntryPathname(header);
  if (stored == nullptr) stored = Lib().EntryPathnameUtf8(header);
  std::vector<std::string> parts;
  if (stored != nullptr) {
    parts = SplitMemberPath(stored);
  } else if (isFile) {
    // A name invalid in the charset the archive claims for it: the member keeps its place
    // under a made-up name, which the DOS view aliases like any other.
    parts.emplace_back(1, '_');
    parts.back() += std::to_string(member);
  }
  if (parts.empty()) {
    ++left_out_;
    return true;
  }
  if (entries_.size() + parts.size() > budget_->Limits().Entries) return false;
  const int64_t modified = Lib().EntryMtimeIsSet(header) ? Lib().EntryMtime(header) : 0;
  uint32_t parent = kRoot;
  const size_t directories = isDirectory ? parts.size() : parts.size() - 1;
  for (size_t i = 0; i < directories; ++i) parent = DirectoryFor(parent, parts[i]);
  if (isDirectory) {
    ArchiveEntry& directory = entries_[parent];
    if (directory.Member == ArchiveEntry::kNoMember) {
      directory.Member = member;
      directory.Modified = modified;
    }
    return true;
  }
  const bool sizeKnown = Lib().EntrySizeIsSet(header) != 0;
  entries_.push_back(ArchiveEntry{
      .Name = std::move(parts.back()),
      .Parent = parent,
      .Readable = Lib().EntryIsEncrypted(header) == 0,
      .Size =
          sizeKnown ? static_cast<uint64_t>(std::max<la_int64_t>(0, Lib().EntrySize(header))) : 0,
      .SizeKnown = sizeKnown,
      .Modified = modified,
      .Member = member,
  });
  return true;
}

uint32_t ArchiveReader::DirectoryFor(uint32_t parent, const std::string& name) {
  std::string key(reinterpret_cast<const char*>(&parent), sizeof parent);
  key += name;
  const auto [it, added] =
      directories_.try_emplace(std::move(key), static_cast<uint32_t>(entries_.size()));
  if (added) {
    entries_.push_back(ArchiveEntry{
        .Name = name, .Parent = parent, .IsDirectory = true, .Member = ArchiveEntry::kNoMember});
  }
  return it->second;
}

std::span<const uint32_t> ArchiveReader::Children(uint32_t directory) const {
  if (static_cast<size_t>(directory) + 1 >= child_start_.size()) return {};
  return std::span<const uint32_t>(children_).subspan(
      child_start_[directory], child_start_[directory + 1] - child_start_[directory]);
}

void ArchiveReader::Rest() {
  cursor_.reset();
}

ArchiveBytes ArchiveReader::ReadMember(uint32_t entry, ArchiveFault* fault) {
  Utf8Names names;
  budget_->CallBegins();
  last_error_.clear();
  ArchiveFault f = ArchiveFault::None;
  ArchiveBytes out;
  if (entry >= entries_.size() || entries_[entry].IsDirectory) {
    f = ArchiveFault::NotAFile;
  } else {
    const ArchiveEntry& e = entries_[entry];
    out = held_[e.Member].lock();
    if (out) {
    } else if (!e.Readable) {
      f = ArchiveFault::Encrypted;
    } else if (e.SizeKnown && e.Size > budget_->Limits().MemberBytes) {
      f = ArchiveFault::TooLarge;
    } else {
      f = Reach(e);
      if (f == ArchiveFault::None) f = ReadData(e, out);
      if (f == ArchiveFault::None) {
        held_[e.Member] = out;
      } else {
        cursor_.reset();
      }
    }
  }
  if (fault != nullptr) *fault = f;
  return f == ArchiveFault::None ? out : nullptr;
}

ArchiveFault ArchiveReader::ReadHead(uint32_t entry, std::span<uint8_t> out, size_t* got) {
  Utf8Names names;
  budget_->CallBegins();
  last_error_.clear();
  *got = 0;
  if (entry >= entries_.size() || entries_[entry].IsDirectory) return ArchiveFault::NotAFile;
  const ArchiveEntry& e = entries_[entry];
  if (const ArchiveBytes held = held_[e.Member].lock()) {
    *got = std::min(out.size(), held->Size());
    if (*got != 0) std::memcpy(out.data(), held->Bytes().data(), *got);
    return ArchiveFault::None;
  }
  if (!e.Readable) return ArchiveFault::Encrypted;
  ArchiveFault f = Reach(e);
  // The rest of the member stays pending: the next header read skips or drains it.
  while (f == ArchiveFault::None && *got < out.size()) {
    const la_ssize_t n = Lib().ReadData(cursor_->Archive, out.data() + *got, out.size() - *got);
    if (n == 0) break;
    if (n < 0) {
      last_error_ = ErrorOf(cursor_->Archive, "damaged member data");
      f = cursor_->Failure();
      break;
    }
    *got += static_cast<size_t>(n);
    if (!budget_->Spend(static_cast<uint64_t>(n))) f = ArchiveFault::TooMuchWork;
  }
  if (f != ArchiveFault::None) {
    *got = 0;
    cursor_.reset();
  }
  return f;
}

ArchiveFault ArchiveReader::Reach(const ArchiveEntry& entry) {
  const uint32_t member = entry.Member;
  const bool reuse = cursor_ && cursor_->Next <= member;
  if (reuse && !source_->InMemory) {
    struct stat now = {};
    if (::fstat(cursor_->Fd, &now) != 0 || !SameFile(now, source_->Identity)) {
      last_error_ = "the archive file changed since it was listed";
      return ArchiveFault::Changed;
    }
  }
  const uint64_t passed =
      reuse ? skip_work_[cursor_->Pending ? cursor_->Next - 1 : cursor_->Next] : 0;
  if (skip_work_[member] - passed > budget_->WorkLeft()) {
    last_error_ = "more to decompress than the limit allows";
    return ArchiveFault::TooMuchWork;
  }
  // What passing costs where it is not measured on the way (a 7z's declared sizes).
  if (skip_ == SkipCost::Declared) budget_->Spend(skip_work_[member] - passed);
  if (!reuse) {
    ArchiveFault f = ArchiveFault::None;
    cursor_ = Session::Start(source_, formats_, -1, budget_.get(), f, last_error_);
    if (!cursor_) return f == ArchiveFault::NotAnArchive ? ArchiveFault::Unreadable : f;
    cursor_->Skip = skip_;
  }
  Session& s = *cursor_;
  uint64_t work = 0;
  while (s.Next <= member) {
    if (s.Pending && s.Skip == SkipCost::Measured) {
      const ArchiveFault f = s.Drain(work, last_error_);
      if (f != ArchiveFault::None) return f;
    }
    struct archive_entry* header = nullptr;
    const int r = Lib().ReadNextHeader(s.Archive, &header);
    if (r == ARCHIVE_EOF || r == ARCHIVE_FATAL) {
      last_error_ = ErrorOf(s.Archive, "the archive ended before the member");
      return s.Failure();
    }
    ++s.Next;
    s.Pending = r == ARCHIVE_OK || r == ARCHIVE_WARN;
    if (s.Next - 1 == member) {
      const bool sameSize =
          !entry.SizeKnown || (Lib().EntrySizeIsSet(header) &&
                               static_cast<uint64_t>(Lib().EntrySize(header)) == entry.Size);
      if (!s.Pending || !sameSize) {
        last_error_ = "the member is not the one listed";
        return ArchiveFault::Changed;
      }
    }
  }
  return ArchiveFault::None;
}

ArchiveFault ArchiveReader::ReadData(const ArchiveEntry& entry, ArchiveBytes& out) {
  const uint64_t cap = budget_->Limits().MemberBytes;
  Session& s = *cursor_;
  Charge charge(*budget_);
  size_t reserved =
      static_cast<size_t>(entry.SizeKnown ? entry.Size : std::min<uint64_t>(cap, 64 * 1024));
  if (!charge.Add(reserved)) return ArchiveFault::OverBudget;
  auto data = std::make_unique_for_overwrite<uint8_t[]>(std::max<size_t>(reserved, 1));
  size_t size = 0;
  for (;;) {
    if (size == reserved) {
      // Full: the member ends here, or it is longer than it said, or (size not said) the
      // buffer grows, never past the cap.
      uint8_t next = 0;
      const la_ssize_t extra = Lib().ReadData(s.Archive, &next, 1);
      if (extra == 0) break;
      if (extra < 0) {
        last_error_ = ErrorOf(s.Archive, "damaged member data");
        return s.Failure();
      }
      if (entry.SizeKnown || reserved >= cap) {
        last_error_ = entry.SizeKnown ? "the member is longer than its header says"
                                      : "the member is larger than the limit";
        return ArchiveFault::TooLarge;
      }
      // The old buffer and the new are both held while one is copied into the other.
      const size_t grown = static_cast<size_t>(std::min<uint64_t>(cap, uint64_t{reserved} * 2));
      if (!charge.Add(grown)) return ArchiveFault::OverBudget;
      auto bigger = std::make_unique_for_overwrite<uint8_t[]>(grown);
      std::memcpy(bigger.get(), data.get(), size);
      bigger[size++] = next;
      data = std::move(bigger);
      charge.Drop(reserved);
      reserved = grown;
      continue;
    }
    // In slices, so that the work is counted and the stop asked as it goes.
    const la_ssize_t got =
        Lib().ReadData(s.Archive, data.get() + size, std::min<size_t>(reserved - size, kDataSlice));
    if (got == 0) break;
    if (got < 0) {
      last_error_ = ErrorOf(s.Archive, "damaged member data");
      return s.Failure();
    }
    size += static_cast<size_t>(got);
    if (!budget_->Spend(static_cast<uint64_t>(got))) {
      last_error_ = "more to decompress than the limit allows";
      return ArchiveFault::TooMuchWork;
    }
    if (s.StopAsked()) {
      last_error_ = "stopped";
      return ArchiveFault::Stopped;
    }
  }
  s.Pending = false;
  if (entry.SizeKnown && size != entry.Size) {
    last_error_ = "the member is shorter than its header says";
    return ArchiveFault::Unreadable;
  }
  out = std::make_shared<const MemberBytes>(budget_, std::move(data), size, charge.Release());
  return ArchiveFault::None;
}

namespace {

// Whether a first header read names anything: a header of zeros after a ZIP's signature
// reads, but has no name at all, and is no pack. (A tar's "./" is a name.)
bool NamesAMember(struct archive_entry* header) {
  const char* stored = Lib().EntryPathname(header);
  if (stored == nullptr) stored = Lib().EntryPathnameUtf8(header);
  // A name the archive's charset cannot give is listed under a made-up one.
  return stored == nullptr || *stored != '\0';
}

bool Recognised(const std::shared_ptr<const Source>& source, int fd, ArchiveBudget* budget) {
  Utf8Names names;
  const auto glance = std::make_unique<Glance>(*source, fd);
  if (!MightBeArchive(*glance)) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  const bool zipHead = StartsWithZipLocalHeader(*glance);
  for (const Formats formats :
       {FirstFormats(*glance, *source, fd, ArchiveLimits{}), Formats::ZipLocalHeaders}) {
    if (formats == Formats::ZipLocalHeaders && !zipHead) break;
    ArchiveFault fault = ArchiveFault::None;
    std::string error;
    auto s = Session::Start(source, formats, std::exchange(fd, -1), budget, fault, error);
    if (!s) {
      if (fault == ArchiveFault::HostFile || fault == ArchiveFault::Changed) return false;
      continue;
    }
    struct archive_entry* header = nullptr;
    const int r = Lib().ReadNextHeader(s->Archive, &header);
    if (r == ARCHIVE_OK || r == ARCHIVE_WARN) return NamesAMember(header);
  }
  return false;
}

}  // namespace

bool IsArchiveFile(const std::filesystem::path& path, ArchiveBudget* budget) {
  const int fd = OpenHostFile(path);
  auto source = std::make_shared<Source>();
  source->Path = path;
  if (fd < 0 || ::fstat(fd, &source->Identity) != 0 || !S_ISREG(source->Identity.st_mode)) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  return Recognised(source, fd, budget);
}

bool MightBeArchiveHead(std::span<const uint8_t> head) {
  Source source;
  source.InMemory = true;
  source.Memory = head;
  return MightBeArchive(*std::make_unique<Glance>(source, -1));
}

bool IsArchiveBytes(std::span<const uint8_t> bytes) {
  auto source = std::make_shared<Source>();
  source->InMemory = true;
  source->Memory = bytes;
  return Recognised(source, -1, nullptr);
}

bool IsArchiveHead(std::span<const uint8_t> head, bool whole, ArchiveBudget* budget) {
  auto source = std::make_shared<Source>();
  source->InMemory = true;
  source->Memory = head;
  const Glance glance(*source, -1);
  // A 7z lists its members at its end: its signature, and the start header's checksum,
  // is what its head can say.
  if (glance.Starts("7z\274\257\047\034") && glance.HeadSize >= 32) {
    return Crc32(glance.Head + 12, 20) == Le32(glance.Head + 8);
  }
  if (Recognised(source, -1, budget)) return true;
  // libarchive's decompressors want their input to go on past what a head holds: a head
  // cut from a longer member that starts as a compressed stream is taken at its word,
  // unless the window it declares is more than the budget could ever hold.
  const uint64_t most = budget != nullptr ? budget->Limits().HeldBytes : ArchiveLimits{}.HeldBytes;
  return !whole && StartsAsCompressedStream(glance) &&
         DecoderWindow({glance.Head, glance.HeadSize}) <= most;
}

}  // namespace pc
