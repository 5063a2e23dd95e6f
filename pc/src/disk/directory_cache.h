#pragma once
// A directory as DOS lists it: every entry's 8.3 name (its own when it already is one, a
// stable LONGFI~1.ANS alias otherwise, given in name order), whether the names are a host
// directory's or an archive's; a small cache of host listings, and what a search's entries
// carry to be completed when they are handed out. Reads the host's directories; never writes.
#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "disk/dos_name.h"

namespace pc {

class Directory;

// One entry of a directory as DOS sees it.
struct DirectoryEntry {
  std::string HostName;   // raw bytes of the host name, or of the member's name as stored
  std::string ShortName;  // "README.TXT", "LONGFI~1.ANS"
  DosName11 Name11;
  bool IsDirectory;
  // In a pack's directory: the entry it is known by there, and the size it declares.
  uint32_t Entry = kHostEntry;
  uint64_t Size = 0;
  static constexpr uint32_t kHostEntry = UINT32_MAX;
};

// Gives every entry its short name and returns them sorted by it. Names that already are
// valid 8.3 names (and no other name upper-cases to the same) keep them; the others get
// aliases in the order of their names' bytes, so the same names always get the same ones.
// Equal names (an archive may hold a name twice) keep the order they come in.
std::vector<DirectoryEntry> AssignShortNames(std::vector<DirectoryEntry> entries);

// The host directory's regular files and directories (anything else, such as a FIFO,
// is left out so nothing can block on open), with their short names (AssignShortNames).
// A directory that cannot be read gives no entries and sets *error when given.
std::vector<DirectoryEntry> ListDirectory(const std::filesystem::path& hostDir,
                                          std::error_code* error = nullptr);

// ListDirectory, remembered while the directory stays unchanged (same inode and
// modification time): a scan searches the same directory twice, and every path walks
// its directories again. A directory that could not be read is not remembered.
class DirectoryCache {
 public:
  // Shared, so that a caller keeps its entries alive while the slot is reused.
  using Listing = std::shared_ptr<const std::vector<DirectoryEntry>>;
  Listing Get(const std::filesystem::path& hostDir, std::error_code* error);

 private:
  struct Slot {
    std::filesystem::path Dir;
    uint64_t Device = 0, Inode = 0;
    int64_t ModifiedNs = 0;
    Listing Entries;
  };
  std::array<Slot, 4> slots_{};
  size_t next_ = 0;
};

// An open host directory that a search's entries are looked up in, by name, without
// walking the whole path again for each of them.
class HostDirectoryHandle {
 public:
  explicit HostDirectoryHandle(const std::filesystem::path& dir);
  ~HostDirectoryHandle();
  HostDirectoryHandle(const HostDirectoryHandle&) = delete;
  HostDirectoryHandle& operator=(const HostDirectoryHandle&) = delete;
  int Fd() const { return fd_; }
  const std::filesystem::path& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

// One entry a directory search found.
struct DosFindEntry {
  std::string Name;  // 8.3, upper case, as DOS shows it ("." and ".." included)
  uint8_t Attr;
  uint64_t Size;
  // Where a search found it. What takes a look at the file itself (its size and read-only
  // bit on the host, whether it is a pack and so a directory) waits until a search hands
  // it out (Directory::Complete), so a search of a big directory costs little more than
  // its listing.
  std::shared_ptr<Directory> From = {};
  std::string HostName = {};
  uint32_t Entry = DirectoryEntry::kHostEntry;  // in a pack: its entry there
  bool Complete = true;
  // Whether the entry still qualifies once it turns out to be an archive, a directory.
  bool DirectoriesQualify = true;
};

// Whether this user may write a host file of this status (what access(W_OK) would say,
// short of ACLs).
bool UserMayWrite(const struct stat& st);

}  // namespace pc
