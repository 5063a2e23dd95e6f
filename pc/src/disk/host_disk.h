#pragma once
// Drive C: as DOS sees it: a host directory whose names all appear as upper-case 8.3 names
// (the names and their aliases come from the directory listings, directory_cache.h), and
// its operations: the current directory, change directory, find, resolve and open. An
// archive file is a directory too, its members files and directories inside it
// (archive_directory.h), down into archives inside archives.
// Read-only: nothing here ever writes to the host. DOS-level paths are lexical, so ".."
// never leaves the root.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/archive_directory.h"
#include "disk/directory_cache.h"
#include "pc/dos_codes.h"

namespace pc {

class HostFile;

// The host names below `base` that lead to `p`, or nothing if p is not base or below it.
std::optional<std::vector<std::string>> HostNamesBelow(const std::filesystem::path& p,
                                                       const std::filesystem::path& base);

class HostDisk {
 public:
  // root = drive C:, current dir = root; archives read within `limits`.
  explicit HostDisk(std::filesystem::path root, ArchiveLimits limits = {});

  // The root: canonical when it could be resolved, and as it was given (absolute,
  // lexically normal).
  const std::filesystem::path& Root() const { return root_; }
  const std::filesystem::path& RootAsGiven() const { return rootAsGiven_; }

  std::string CurrentDirectory() const;  // "C:\" or "C:\ART\PACK.ZIP\SUB"
  // The host directory behind it: inside an archive, the one that holds the archive file.
  std::filesystem::path CurrentHostDirectory() const;
  // Where it is as a host path: inside an archive, the archive file's path followed by
  // the stored names of the directories in it.
  std::filesystem::path CurrentPlace() const;
  // For --cwd; 3 if missing, not a directory or outside the root.
  uint16_t SetCurrentFromHost(const std::filesystem::path& hostDir);
  uint16_t ChangeDirectory(std::string_view dosPath);  // 0 or DOS error code
  // Entries of the pattern's directory that match its last component and the attribute
  // mask (int 21h/4Eh rules), "." and ".." first, then sorted by Name. A file among them
  // may still turn out to be an archive when it is completed (Complete).
  // 0 (possibly with an empty list), 3 path not found, 15 invalid drive.
  uint16_t Find(std::string_view dosPattern, uint8_t attrMask,
                std::vector<DosFindEntry>& out) const;
  // Fills in what a search left for when it hands an entry out: a host file's size and
  // read-only bit, and whether a file is an archive (then a read-only directory). False
  // when the entry turns out not to qualify: an archive, in a search for files only.
  bool Complete(DosFindEntry& entry) const;
  // A file for reading: 0, 2 file not found, 3 path not found, 5 a directory (an archive
  // included), 15 bad drive. For an archive's member, the host path is the archive's
  // followed by the member's path inside it.
  uint16_t ResolveFile(std::string_view dosPath, std::filesystem::path& hostPath) const;
  // ResolveFile, then the file opened for reading: 5 when the host refuses it or it is
  // not a regular file at the moment of opening, or when the member cannot be read (a
  // method the archive library lacks, encrypted, damaged, over the budget).
  uint16_t Open(std::string_view dosPath, std::unique_ptr<HostFile>& file) const;

  // The 8.3 names that host names below the root show under, as far as they exist; a path
  // that goes into an archive goes on among its members' names.
  struct ShortPath {
    std::vector<std::string> Names;
    bool EndsInArchive = false;  // the last name found is an archive
  };
  ShortPath ShortNamesOf(const std::vector<std::string>& hostNames) const;
  // Whether the host path names an archive shown as a directory.
  bool IsArchiveFile(const std::filesystem::path& hostPath) const;

  bool DriveExists(char letter) const;  // only C
  // The size of the host file system that holds the root, in bytes; -1 if unknown.
  int64_t Capacity() const;
  // The archives open as directories, and the memory their members hold.
  const ArchiveShelf& Archives() const { return archives_; }

 private:
  // One directory of a path below the root: a host directory, a host file that is an
  // archive, or inside one a directory or a member that is an archive itself.
  struct Step {
    std::string Name;                             // host name, or member name as stored
    uint32_t Entry = DirectoryEntry::kHostEntry;  // inside an archive: its entry there
    bool Archive = false;                         // a file shown as a directory
  };
  using Steps = std::vector<Step>;
  // Where a directory's entries come from.
  struct Place {
    std::filesystem::path HostDir;              // on the host
    std::shared_ptr<ArchiveDirectory> Archive;  // or in this archive,
    uint32_t Directory = ArchiveReader::kRoot;  // this directory of it
  };
  // The file a path names.
  struct Target {
    std::filesystem::path HostPath;
    std::shared_ptr<ArchiveDirectory> Archive;  // a member of it
    uint32_t Entry = 0;
  };

  DirectoryCache::Listing ListingAt(const Place& place, std::error_code* error) const;
  // The place of a path's steps, each checked against what is there now; nothing when an
  // archive on the way is no longer one, or a step inside it is gone.
  std::optional<Place> Locate(const Steps& steps) const;
  bool Advance(Place& place, const Step& step) const;
  // The entry of the place's archive directory that a step names: the one it was, or
  // another of the same name and kind when the archive was listed again.
  std::optional<uint32_t> EntryOf(const Place& place, const Step& step) const;
  // Goes into a listed entry that is a directory or an archive; false for a plain file.
  bool Enter(Place& place, const DirectoryEntry& entry, Steps& steps) const;
  bool IsArchive(const Place& place, const DirectoryEntry& entry) const;
  // Splits off the drive and walks every directory component; leaves the last component
  // (for Find and ResolveFile) in *last when given, otherwise walks all of them. `place`
  // is where the walk ended, when it had to look (empty after a walk of ".." only).
  uint16_t Walk(std::string_view dosPath, Steps& dir, std::optional<Place>& place,
                std::string_view* last) const;
  uint16_t Resolve(std::string_view dosPath, Target& target) const;

  std::filesystem::path root_;         // canonical when it could be resolved
  std::filesystem::path rootAsGiven_;  // absolute, lexically normal
  Steps current_;
  mutable DirectoryCache listings_;
  mutable ArchiveShelf archives_;
};

}  // namespace pc
