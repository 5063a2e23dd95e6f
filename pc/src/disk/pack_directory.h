#pragma once
// Packs as directories of drive C:: which host files are packs (told by their content,
// remembered per file while it stays the same), the packs open for listing (their readers,
// kept while the file is unchanged, and the packs inside them, kept open while memory
// allows), the DOS listings of their directories, which of their members are packs
// themselves, and the members opened as files. Nothing is ever extracted to disk; every
// buffer is counted against one ArchiveBudget.
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "archive/archive_reader.h"
#include "disk/directory.h"

namespace pc {

// One pack listed: a host file, or a member of another pack held in memory.
class ArchiveDirectory {
 public:
  ArchiveDirectory(std::unique_ptr<ArchiveReader> reader, std::filesystem::path where,
                   uint64_t serial);
  ArchiveReader& Reader() { return *reader_; }
  const ArchiveReader& Reader() const { return *reader_; }
  // The host path of the pack file, followed by the members' path for a nested one: for
  // messages and tests, never opened as such.
  const std::filesystem::path& Where() const { return where_; }
  // Tells this pack from another opened at the same address.
  uint64_t Serial() const { return serial_; }

  // The DOS listing of one of its directory entries (ArchiveReader::kRoot and below):
  // members with their 8.3 names, aliased as host names are.
  DirectoryCache::Listing ListingOf(uint32_t directory);
  // The host-style path of an entry below the pack, its stored names joined by '/'.
  std::filesystem::path PathOf(uint32_t entry) const;

 private:
  friend class ArchiveShelf;
  enum class Kind : uint8_t { Unknown, File, Archive };

  std::unique_ptr<ArchiveReader> reader_;
  std::filesystem::path where_;
  uint64_t serial_;
  std::vector<Kind> kinds_;  // by entry: whether a file member is a pack
  std::unordered_map<uint32_t, DirectoryCache::Listing> listings_;
};

class ArchiveShelf final : public Packs {
 public:
  explicit ArchiveShelf(ArchiveLimits limits = {}, std::function<bool()> should_stop = {});

  const std::shared_ptr<ArchiveBudget>& Budget() const override { return budget_; }
  bool IsPackFile(const std::filesystem::path& dir, const std::string& name,
                  const struct stat& st) override;
  std::shared_ptr<Directory> OpenPackFile(const std::filesystem::path& path) override;
  void BeginOperation() override;
  void Rest() override;

  // The host file at `path` opened as a pack, or null when it is none (or no more the one
  // it was: a file that changed is listed again).
  std::shared_ptr<ArchiveDirectory> OpenFile(const std::filesystem::path& path);
  // Whether a file member is a pack itself. The first question about a directory's
  // members decides for all of them: a member whose name ends as a pack's does has its
  // head read (in archive order), and a head that the archive library reads a first
  // member from makes it one.
  bool IsArchiveMember(ArchiveDirectory& archive, uint32_t entry);
  // A member that is a pack, opened from its bytes; null when it is none or does not fit
  // in the budget. Kept open for the next walk through it, while memory allows.
  std::shared_ptr<ArchiveDirectory> OpenMember(ArchiveDirectory& archive, uint32_t entry);
  // A member's bytes, for a file opened on it; null with *fault set when it cannot be read.
  // Once the budget is full, the nested packs kept for later are let go and the read is
  // tried again.
  ArchiveBytes ReadMember(ArchiveDirectory& archive, uint32_t entry, ArchiveFault* fault);

 private:
  struct HostSlot {
    std::filesystem::path Path;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    int64_t ModifiedNs = 0;
    std::shared_ptr<ArchiveDirectory> Archive;
  };
  struct NestedSlot {
    uint64_t Parent = 0;  // the serial of the pack holding it
    uint32_t Entry = 0;
    std::shared_ptr<ArchiveDirectory> Archive;
  };
  struct Identity {
    dev_t Device;
    off_t Size;
    int64_t ModifiedNs;
    bool Archive;
  };

  bool IsArchiveFile(const std::filesystem::path& path, const struct stat& st);
  void IdentifyMembers(ArchiveDirectory& archive, uint32_t directory);
  const Identity* Known(const struct stat& st) const;

  std::shared_ptr<ArchiveBudget> budget_;
  uint64_t serials_ = 0;
  std::array<HostSlot, 4> hosts_{};
  size_t next_host_ = 0;
  // Every pack on a path that is walked again stays open: as deep as the deepest path
  // listed, and more while memory allows (their bytes are in the budget).
  std::array<NestedSlot, 64> nested_{};
  size_t next_nested_ = 0;
  // By inode (the device checked on the way out); emptied when it reaches kIdentities.
  std::unordered_map<ino_t, Identity> identities_;
  static constexpr size_t kIdentities = 100000;
};

// A member's bytes opened as a file: reads, seeks and sizes from memory, exactly as a host
// file of those bytes answers them.
std::unique_ptr<HostFile> MemberFileOf(ArchiveBytes bytes);

}  // namespace pc
