#pragma once
// A directory of drive C: as the drive walks it, whatever holds it: a host directory
// (host_directory.h) or a directory inside a pack (pack_directory.h), a pack inside a pack
// included. The drive asks a directory for its listing, goes from it into a directory or a
// pack it lists, and opens its files; only the pack's implementation knows how packs are
// read. Packs are what tells the host files that are packs and opens them.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "archive/archive_budget.h"
#include "disk/directory_cache.h"

namespace pc {

class HostFile;

// One step of a path below the root, as the drive keeps the current directory: checked
// against what is there each time it is taken again.
struct DirectoryStep {
  std::string Name;                             // host name, or member name as stored
  uint32_t Entry = DirectoryEntry::kHostEntry;  // inside a pack: its entry there
  bool Pack = false;                            // a file shown as a directory
};

class Directory {
 public:
  virtual ~Directory() = default;

  // Its entries with their 8.3 names, in short-name order; *error is set when a host
  // directory cannot be read (its entries are then empty).
  virtual DirectoryCache::Listing List(std::error_code* error) = 0;
  // Whether a file entry of the listing is a pack, and so a directory.
  virtual bool IsPack(const DirectoryEntry& entry) = 0;
  // The directory a step leads to: a directory below this one, or a pack's root. Null when
  // it is gone, or no more a pack.
  virtual std::shared_ptr<Directory> Follow(const DirectoryStep& step) = 0;
  // The entry of the listing a step names, when there still is one.
  virtual const DirectoryEntry* EntryOf(const DirectoryCache::Listing& listing,
                                        const DirectoryStep& step) = 0;
  // A file of the listing opened for reading; null when it cannot be read.
  virtual std::unique_ptr<HostFile> Open(const DirectoryEntry& entry) = 0;
  // The host path a file of it is known by: in a pack, the pack's host path followed by
  // the member's path inside it.
  virtual std::filesystem::path HostPathOf(const DirectoryEntry& entry) const = 0;
  // The host directory it is, or null inside a pack.
  virtual const std::filesystem::path* HostPath() const = 0;
  // Fills in what a search left for when it hands an entry of this directory out (a host
  // file's size and read-only bit; whether a file is a pack, then a read-only directory).
  // False when the entry turns out not to qualify: a pack, in a search for files only.
  virtual bool Complete(DosFindEntry& entry) = 0;
};

class Packs {
 public:
  virtual ~Packs() = default;

  // Whether the regular host file `name` in the host directory `dir`, of status `st`, is a
  // pack; its content decides. The answer is kept while the file stays the same.
  virtual bool IsPackFile(const std::filesystem::path& dir, const std::string& name,
                          const struct stat& st) = 0;
  // The root of the pack in a host file, or null when it is none.
  virtual std::shared_ptr<Directory> OpenPackFile(const std::filesystem::path& path) = 0;
  // A new operation of the drive: the work a pack may take is counted from here, across
  // every layer of nested packs it goes through.
  virtual void BeginOperation() = 0;
  // Drops the decompression state kept between reads, as when the DOS view leaves packs.
  virtual void Rest() = 0;
  virtual const std::shared_ptr<ArchiveBudget>& Budget() const = 0;
};

// The packs of a drive, read within `limits`; `should_stop` is asked while a pack is
// opened, listed or read, and ends the work (as unreadable) when it says so.
std::unique_ptr<Packs> MakePacks(ArchiveLimits limits, std::function<bool()> should_stop);

}  // namespace pc
