#pragma once
// A host directory as drive C: walks it: its listing from the drive's cache, the packs
// among its files told by the drive's packs, and its files opened from the host.
#include <filesystem>
#include <memory>

#include "disk/directory.h"

namespace pc {

class HostDirectory final : public Directory {
 public:
  HostDirectory(std::filesystem::path path, DirectoryCache& listings, Packs& packs)
      : path_(std::move(path)), listings_(listings), packs_(packs) {}

  DirectoryCache::Listing List(std::error_code* error) override;
  bool IsPack(const DirectoryEntry& entry) override;
  std::shared_ptr<Directory> Follow(const DirectoryStep& step) override;
  const DirectoryEntry* EntryOf(const DirectoryCache::Listing& listing,
                                const DirectoryStep& step) override;
  std::unique_ptr<HostFile> Open(const DirectoryEntry& entry) override;
  std::filesystem::path HostPathOf(const DirectoryEntry& entry) const override;
  const std::filesystem::path* HostPath() const override { return &path_; }
  bool Complete(DosFindEntry& entry) override;

  // Whether the host file at `path` is a pack.
  static bool IsPackFile(Packs& packs, const std::filesystem::path& path);

 private:
  std::filesystem::path path_;
  DirectoryCache& listings_;
  Packs& packs_;
  // Opened by the first entry a search completes, and kept by the search's entries: one
  // stat an entry, without walking the path again.
  std::shared_ptr<const HostDirectoryHandle> handle_;
};

}  // namespace pc
