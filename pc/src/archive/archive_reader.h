#pragma once
// Archives read in place through libarchive: ZIP, LHA/LZH, RAR, 7z and tar with its
// compressions, from a host file or from bytes in memory (a member of another archive).
// Nothing is extracted to disk; every buffer and every byte of work is counted against a
// budget, so hostile input is bounded. Not thread-safe: one reader, one thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archive/archive_budget.h"

struct archive_entry;

namespace pc {

namespace archive_detail {
struct Source;
struct Session;
enum class SkipCost : uint8_t;
enum class Formats : uint8_t;
}  // namespace archive_detail

// A member's bytes, immutable once read. Holding the pointer keeps them (and their share
// of the budget) until the last holder lets go.
class MemberBytes {
 public:
  MemberBytes(std::shared_ptr<ArchiveBudget> budget, std::unique_ptr<uint8_t[]> data, size_t size,
              size_t reserved);
  ~MemberBytes();
  MemberBytes(const MemberBytes&) = delete;
  MemberBytes& operator=(const MemberBytes&) = delete;

  std::span<const uint8_t> Bytes() const { return {data_.get(), size_}; }
  size_t Size() const { return size_; }

 private:
  std::shared_ptr<ArchiveBudget> budget_;
  std::unique_ptr<uint8_t[]> data_;
  size_t size_;
  size_t reserved_;  // what the budget was charged
};
using ArchiveBytes = std::shared_ptr<const MemberBytes>;
// A copy of bytes from elsewhere (a host file) charged to the budget; null when over it.
ArchiveBytes CopyArchiveBytes(std::span<const uint8_t> bytes,
                              std::shared_ptr<ArchiveBudget> budget);

enum class ArchiveFault : uint8_t {
  None,
  NotAnArchive,  // no format read here recognises it, or its first header does not read
  HostFile,      // the host file cannot be opened or read, or is no regular file
  Changed,       // the host file is not the one listed any more (size, time or inode)
  Unreadable,    // the archive library gave up: damaged data, or a method it lacks
  Encrypted,
  TooLarge,     // the member is over MemberBytes, said so or found while decompressing
  OverBudget,   // its bytes would take the budget past HeldBytes
  TooMuchWork,  // reaching it would decompress more than StreamBytes
  Stopped,      // the budget's stop check ended the work (the break)
  NotAFile,     // the entry is a directory, or no entry at all
};
std::string_view ArchiveFaultName(ArchiveFault fault);

// One file or directory of a listing.
struct ArchiveEntry {
  std::string Name;     // one component, raw bytes as stored (see SplitMemberPath)
  uint32_t Parent = 0;  // the directory entry holding it; the root is its own parent
  bool IsDirectory = false;
  bool Readable = true;   // false: known before reading that it cannot be (encrypted)
  uint64_t Size = 0;      // as the archive declares it; 0 for directories
  bool SizeKnown = true;  // false when the archive only tells at the member's end
  int64_t Modified = 0;   // seconds since 1970 (UTC), 0 when the archive has none; DOS
                          // times are local ones, as libarchive converts them
  uint32_t Member = 0;    // position in the archive's own order; directories implied
                          // by paths have kNoMember
  static constexpr uint32_t kNoMember = UINT32_MAX;
};

class ArchiveReader {
 public:
  static constexpr uint32_t kRoot = 0;

  // Opens and lists the archive in a host file. The listing is the archive as it was now;
  // reads later check that the file is still that one. Null with *fault set on failure.
  static std::unique_ptr<ArchiveReader> OpenFile(const std::filesystem::path& path,
                                                 std::shared_ptr<ArchiveBudget> budget,
                                                 ArchiveFault* fault = nullptr);
  // The same for an archive held in memory (a member of another archive); keeps the bytes.
  static std::unique_ptr<ArchiveReader> OpenBytes(ArchiveBytes bytes,
                                                  std::shared_ptr<ArchiveBudget> budget,
                                                  ArchiveFault* fault = nullptr);
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Entry 0 is the root directory; the others in the order the archive holds them, each
  // directory before what it holds. Duplicate paths are distinct entries (same Name, same
  // Parent) in that order; directories with the same path are one entry.
  const std::vector<ArchiveEntry>& Entries() const { return entries_; }
  // The entries directly inside a directory entry, in archive order.
  std::span<const uint32_t> Children(uint32_t directory) const;
  // Whether the listing reached the archive's end (false for a damaged archive listed up
  // to the damage, and for one over the listing limits).
  bool Complete() const { return complete_; }
  // Members not listed: links, devices, paths with no component left or too deep.
  uint32_t LeftOut() const { return left_out_; }
  const std::string& FormatName() const { return format_name_; }

  // The bytes of a file entry, decompressed on the first read and the same buffer for as
  // long as anyone holds it. Null with *fault set when it cannot be read.
  ArchiveBytes ReadMember(uint32_t entry, ArchiveFault* fault = nullptr);
  // Up to out.size() bytes from the start of a file entry, into `out`; how many in *got.
  // Decompresses only as far as they reach, and leaves the cursor inside the member, so the
  // heads of a directory's members read in archive order cost one pass.
  ArchiveFault ReadHead(uint32_t entry, std::span<uint8_t> out, size_t* got);
  // The archive library's words for the last failure, for a log line.
  const std::string& LastError() const { return last_error_; }
  // Drops the decompression state kept between reads (an open host file, a decoder's
  // window), as when the DOS view leaves the archive's directory. Reads still work.
  void Rest();

 private:
  using Source = archive_detail::Source;
  using Session = archive_detail::Session;
  explicit ArchiveReader(std::shared_ptr<ArchiveBudget> budget);
  static std::unique_ptr<ArchiveReader> Open(std::shared_ptr<const Source> source, int fd,
                                             std::shared_ptr<ArchiveBudget> budget,
                                             ArchiveFault* fault);
  ArchiveFault List(std::unique_ptr<Session> session);
  bool AddMember(struct archive_entry* header, uint32_t member);
  uint32_t DirectoryFor(uint32_t parent, const std::string& name);
  ArchiveFault Reach(const ArchiveEntry& entry);
  ArchiveFault ReadData(const ArchiveEntry& entry, ArchiveBytes& out);

  std::shared_ptr<ArchiveBudget> budget_;
  std::shared_ptr<const Source> source_;
  archive_detail::Formats formats_{};
  archive_detail::SkipCost skip_{};
  std::vector<ArchiveEntry> entries_;
  std::vector<uint32_t> child_start_, children_;
  std::unordered_map<std::string, uint32_t> directories_;  // while listing
  // Decompressed bytes it takes to pass members [0, i): skip_work_[i].
  std::vector<uint64_t> skip_work_;
  std::vector<std::weak_ptr<const MemberBytes>> held_;  // by member
  bool complete_ = false;
  uint32_t left_out_ = 0;
  std::string format_name_;
  std::string last_error_;
  std::unique_ptr<Session> cursor_;
};

// Whether a host file is an archive shown as a directory. Its content decides, never its
// name: a format read here must recognise it and its first header must read and name a
// member, so an empty archive is no directory (nor is a block of zeros, which is an empty
// tar, nor a ZIP signature before zeros). Reads its head, its tail and its first header
// only; the budget's stop check, when given, can end it (no archive then).
bool IsArchiveFile(const std::filesystem::path& path, ArchiveBudget* budget = nullptr);
bool IsArchiveBytes(std::span<const uint8_t> bytes);
// The same, told from the first bytes of a member alone (`whole` when they are all of it):
// the first header must read from them, but a 7z, whose listing is at its end, is known by
// its signature header, and a compressed stream cut short by its compression's signature.
bool IsArchiveHead(std::span<const uint8_t> head, bool whole, ArchiveBudget* budget = nullptr);
// Whether bytes that start a file could start an archive read here: what IsArchiveBytes
// checks before libarchive is asked, on the head alone (a ZIP is known by its first local
// header then, or by its end record when the head is the whole file).
bool MightBeArchiveHead(std::span<const uint8_t> head);

}  // namespace pc
