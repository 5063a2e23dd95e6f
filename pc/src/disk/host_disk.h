#pragma once
// Drive C: as DOS sees it: a host directory whose names all appear as upper-case 8.3 names
// (the names and their aliases come from the directory listings, directory_cache.h), and
// its operations: the current directory, change directory, find, resolve and open. It walks
// directories (directory.h) without knowing what holds them: the host's, or a pack's, whose
// members are files and directories inside it, down into packs inside packs.
// Read-only: nothing here ever writes to the host. DOS-level paths are lexical, so ".."
// never leaves the root.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/directory.h"
#include "disk/directory_cache.h"
#include "pc/dos_codes.h"

namespace pc {

class HostFile;

// The host names below `base` that lead to `p`, or nothing if p is not base or below it.
std::optional<std::vector<std::string>> HostNamesBelow(const std::filesystem::path& p,
                                                       const std::filesystem::path& base);

class HostDisk {
 public:
  // root = drive C:, current dir = root; packs read within `limits`, their work ended when
  // `should_stop` says so (the machine's break).
  explicit HostDisk(std::filesystem::path root, ArchiveLimits limits = {},
                    std::function<bool()> should_stop = {});

  // The root: canonical when it could be resolved, and as it was given (absolute,
  // lexically normal).
  const std::filesystem::path& Root() const { return root_; }
  const std::filesystem::path& RootAsGiven() const { return root_as_given_; }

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
  // A file for reading: 0, 2 file not found, 3 path not found, 5 a directory (a pack
  // included), 15 bad drive. For a pack's member, the host path is the pack's followed by
  // the member's path inside it.
  uint16_t ResolveFile(std::string_view dosPath, std::filesystem::path& hostPath) const;
  // ResolveFile, then the file opened for reading, with that host path: 5 when the host
  // refuses it or it is not a regular file at the moment of opening, or when the member
  // cannot be read (a method the archive library lacks, encrypted, damaged, over the
  // budget, stopped).
  uint16_t Open(std::string_view dosPath, std::unique_ptr<HostFile>& file) const;

  // The 8.3 names that host names below the root show under, as far as they exist; a path
  // that goes into a pack goes on among its members' names.
  struct ShortPath {
    std::vector<std::string> Names;
    bool EndsInArchive = false;  // the last name found is a pack
  };
  ShortPath ShortNamesOf(const std::vector<std::string>& hostNames) const;
  // Whether the host path names a pack shown as a directory.
  bool IsPackFile(const std::filesystem::path& hostPath) const;

  bool DriveExists(char letter) const;  // only C
  // The size of the host file system that holds the root, in bytes; -1 if unknown.
  int64_t Capacity() const;
  // Whether the last operation's pack work was ended by the stop check (the break).
  bool PackWorkStopped() const { return packs_->Budget()->Stopped(); }
  // The packs open as directories, and the memory their members hold.
  const Packs& Archives() const { return *packs_; }

 private:
  using Step = DirectoryStep;
  using Steps = std::vector<Step>;
  using Place = std::shared_ptr<Directory>;
  // The file a path names.
  struct Target {
    Place In;
    DirectoryEntry Entry;
  };

  Place RootPlace() const;
  // The place of a path's steps, each checked against what is there now; nothing when a
  // pack on the way is no longer one, or a step inside it is gone.
  Place Locate(const Steps& steps) const;
  // Goes into a listed entry that is a directory or a pack; false for a plain file.
  bool Enter(Place& place, const DirectoryEntry& entry, Steps& steps) const;
  // Splits off the drive and walks every directory component; leaves the last component
  // (for Find and ResolveFile) in *last when given, otherwise walks all of them. `place`
  // is where the walk ended, when it had to look (empty after a walk of ".." only).
  uint16_t Walk(std::string_view dosPath, Steps& dir, Place& place, std::string_view* last) const;
  uint16_t Resolve(std::string_view dosPath, Target& target) const;

  std::filesystem::path root_;           // canonical when it could be resolved
  std::filesystem::path root_as_given_;  // absolute, lexically normal
  Steps current_;
  mutable DirectoryCache listings_;
  std::unique_ptr<Packs> packs_;
};

}  // namespace pc
