#include "disk/host_directory.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "disk/host_file.h"
#include "pc/dos_codes.h"

namespace pc {
namespace fs = std::filesystem;

DirectoryCache::Listing HostDirectory::List(std::error_code* error) {
  return listings_.Get(path_, error);
}

bool HostDirectory::IsPackFile(Packs& packs, const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 &&
         packs.IsPackFile(path.parent_path(), path.filename().native(), st);
}

bool HostDirectory::IsPack(const DirectoryEntry& entry) {
  return !entry.IsDirectory && IsPackFile(packs_, path_ / entry.HostName);
}

std::shared_ptr<Directory> HostDirectory::Follow(const DirectoryStep& step) {
  if (step.Pack) return packs_.OpenPackFile(path_ / step.Name);
  return std::make_shared<HostDirectory>(path_ / step.Name, listings_, packs_);
}

const DirectoryEntry* HostDirectory::EntryOf(const DirectoryCache::Listing& listing,
                                             const DirectoryStep& step) {
  const auto found = std::find_if(listing->begin(), listing->end(),
                                  [&](const DirectoryEntry& e) { return e.HostName == step.Name; });
  return found == listing->end() ? nullptr : &*found;
}

std::unique_ptr<HostFile> HostDirectory::Open(const DirectoryEntry& entry) {
  return HostFile::OpenForReading(path_ / entry.HostName);
}

fs::path HostDirectory::HostPathOf(const DirectoryEntry& entry) const {
  return path_ / entry.HostName;
}

bool HostDirectory::Complete(DosFindEntry& entry) {
  if (!handle_) handle_ = std::make_shared<const HostDirectoryHandle>(path_);
  if (handle_->Fd() < 0) return true;
  // One stat gives all three: the size, whether this user may write the file, and what
  // tells a pack known before from a file to look at, so a search of a big directory
  // costs one system call an entry once its packs are known.
  struct stat st {};
  if (::fstatat(handle_->Fd(), entry.HostName.c_str(), &st, 0) != 0) return true;
  if (packs_.IsPackFile(path_, entry.HostName, st)) {
    entry.Attr |= kAttrDirectory | kAttrReadOnly;
    return entry.DirectoriesQualify;
  }
  if (st.st_size > 0) entry.Size = static_cast<uint64_t>(st.st_size);
  if (!UserMayWrite(st)) entry.Attr |= kAttrReadOnly;
  return true;
}

}  // namespace pc
