#include "disk/pack_directory.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "disk/host_file.h"
#include "pc/dos_codes.h"

namespace pc {
namespace fs = std::filesystem;

namespace {

// What a head read gives the check of a member: room for a first header (a tar header's
// block, a long name before it, a ZIP's local header) after the compression's own.
constexpr size_t kHeadBytes = 4096;
// Directories of an archive whose listings are kept; the browser walks one or two at a time.
constexpr size_t kListingsKept = 16;

int64_t ModifiedNs(const struct stat& st) {
  return int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Whether a member's name ends as a pack of a format read here is named, which is what
// decides whether its head is looked at: ".zip", ".tar.gz", ".tgz", ".lzh" and the rest.
bool NamedAsPack(std::string_view name) {
  static constexpr std::string_view kEndings[] = {
      "zip", "lha",  "lzh", "rar", "7z",  "tar", "tgz", "taz", "tbz", "tbz2", "tb2", "txz",
      "tlz", "tzst", "tzs", "gz",  "bz2", "xz",  "lz",  "zst", "z",   "lz4",  "cbz", "cbr",
  };
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return false;
  const std::string_view ending = name.substr(dot + 1);
  if (ending.size() > 4) return false;
  char lower[4];
  for (size_t i = 0; i < ending.size(); ++i) {
    const char c = ending[i];
    lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view folded(lower, ending.size());
  return std::find(std::begin(kEndings), std::end(kEndings), folded) != std::end(kEndings);
}

// One directory of a pack as the drive walks it.
class PackDirectory final : public Directory {
 public:
  PackDirectory(std::shared_ptr<ArchiveDirectory> pack, uint32_t directory, ArchiveShelf& shelf)
      : pack_(std::move(pack)), directory_(directory), shelf_(shelf) {}

  DirectoryCache::Listing List(std::error_code* error) override {
    if (error) error->clear();
    return pack_->ListingOf(directory_);
  }
  bool IsPack(const DirectoryEntry& entry) override {
    return !entry.IsDirectory && shelf_.IsArchiveMember(*pack_, entry.Entry);
  }
  std::shared_ptr<Directory> Follow(const DirectoryStep& step) override {
    const std::optional<uint32_t> entry = EntryIn(step);
    if (!entry) return nullptr;
    if (!step.Pack) return std::make_shared<PackDirectory>(pack_, *entry, shelf_);
    auto nested = shelf_.OpenMember(*pack_, *entry);
    if (!nested) return nullptr;
    return std::make_shared<PackDirectory>(std::move(nested), ArchiveReader::kRoot, shelf_);
  }
  const DirectoryEntry* EntryOf(const DirectoryCache::Listing& listing,
                                const DirectoryStep& step) override {
    const std::optional<uint32_t> entry = EntryIn(step);
    if (!entry) return nullptr;
    for (const DirectoryEntry& e : *listing) {
      if (e.Entry == *entry) return &e;
    }
    return nullptr;
  }
  std::unique_ptr<HostFile> Open(const DirectoryEntry& entry) override {
    ArchiveFault fault = ArchiveFault::None;
    return MemberFileOf(shelf_.ReadMember(*pack_, entry.Entry, &fault));
  }
  std::filesystem::path HostPathOf(const DirectoryEntry& entry) const override {
    return pack_->Where() / pack_->PathOf(entry.Entry);
  }
  const std::filesystem::path* HostPath() const override { return nullptr; }
  bool Complete(DosFindEntry& entry) override {
    if (!shelf_.IsArchiveMember(*pack_, entry.Entry)) return true;
    entry.Attr |= kAttrDirectory;
    entry.Size = 0;
    return entry.DirectoriesQualify;
  }

 private:
  // The entry of this directory that a step names: the one it was, or another of the same
  // name and kind when the pack was listed again.
  std::optional<uint32_t> EntryIn(const DirectoryStep& step) const {
    const ArchiveReader& reader = pack_->Reader();
    const auto& entries = reader.Entries();
    const auto fits = [&](uint32_t e) {
      return e < entries.size() && e != ArchiveReader::kRoot && entries[e].Parent == directory_ &&
             entries[e].IsDirectory == !step.Pack && entries[e].Name == step.Name;
    };
    if (fits(step.Entry)) return step.Entry;
    for (const uint32_t e : reader.Children(directory_)) {
      if (fits(e)) return e;
    }
    return std::nullopt;
  }

  std::shared_ptr<ArchiveDirectory> pack_;
  uint32_t directory_;
  ArchiveShelf& shelf_;
};

}  // namespace

ArchiveDirectory::ArchiveDirectory(std::unique_ptr<ArchiveReader> reader, fs::path where,
                                   uint64_t serial)
    : reader_(std::move(reader)),
      where_(std::move(where)),
      serial_(serial),
      kinds_(reader_->Entries().size(), Kind::Unknown) {}

DirectoryCache::Listing ArchiveDirectory::ListingOf(uint32_t directory) {
  if (const auto it = listings_.find(directory); it != listings_.end()) return it->second;
  std::vector<DirectoryEntry> entries;
  const auto children = reader_->Children(directory);
  entries.reserve(children.size());
  for (const uint32_t child : children) {
    const ArchiveEntry& e = reader_->Entries()[child];
    entries.push_back(DirectoryEntry{.HostName = e.Name,
                                     .ShortName = {},
                                     .Name11 = {},
                                     .IsDirectory = e.IsDirectory,
                                     .Entry = child,
                                     .Size = e.Size});
  }
  auto listing =
      std::make_shared<const std::vector<DirectoryEntry>>(AssignShortNames(std::move(entries)));
  if (listings_.size() >= kListingsKept) listings_.clear();
  listings_.emplace(directory, listing);
  return listing;
}

fs::path ArchiveDirectory::PathOf(uint32_t entry) const {
  const auto& entries = reader_->Entries();
  std::vector<const std::string*> names;
  // Parents come before their children, so the walk up ends at the root.
  for (uint32_t e = entry; e != ArchiveReader::kRoot && e < entries.size(); e = entries[e].Parent) {
    names.push_back(&entries[e].Name);
  }
  fs::path out;
  for (auto it = names.rbegin(); it != names.rend(); ++it) out /= **it;
  return out;
}

std::unique_ptr<Packs> MakePacks(ArchiveLimits limits, std::function<bool()> should_stop) {
  return std::make_unique<ArchiveShelf>(limits, std::move(should_stop));
}

ArchiveShelf::ArchiveShelf(ArchiveLimits limits, std::function<bool()> should_stop)
    : budget_(std::make_shared<ArchiveBudget>(limits)) {
  budget_->SetStopCheck(std::move(should_stop));
}

void ArchiveShelf::BeginOperation() {
  budget_->BeginOperation();
}

const ArchiveShelf::Identity* ArchiveShelf::Known(const struct stat& st) const {
  const auto it = identities_.find(st.st_ino);
  if (it == identities_.end()) return nullptr;
  const Identity& known = it->second;
  const bool same =
      known.Device == st.st_dev && known.Size == st.st_size && known.ModifiedNs == ModifiedNs(st);
  return same ? &known : nullptr;
}

bool ArchiveShelf::IsArchiveFile(const fs::path& path, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return false;
  if (const Identity* known = Known(st)) return known->Archive;
  const bool archive = pc::IsArchiveFile(path, budget_.get());
  // A look the break cut short says nothing of the file.
  if (budget_->Stopped()) return false;
  if (identities_.size() >= kIdentities) identities_.clear();
  identities_[st.st_ino] = Identity{st.st_dev, st.st_size, ModifiedNs(st), archive};
  return archive;
}

bool ArchiveShelf::IsPackFile(const fs::path& dir, const std::string& name, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return false;
  if (const Identity* known = Known(st)) return known->Archive;
  return IsArchiveFile(dir / name, st);
}

std::shared_ptr<ArchiveDirectory> ArchiveShelf::OpenFile(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const int64_t modified = ModifiedNs(st);
  for (const HostSlot& slot : hosts_) {
    if (slot.Archive && slot.Device == st.st_dev && slot.Inode == st.st_ino &&
        slot.Size == st.st_size && slot.ModifiedNs == modified && slot.Path == path) {
      return slot.Archive;
    }
  }
  if (!IsArchiveFile(path, st)) return nullptr;
  auto reader = ArchiveReader::OpenFile(path, budget_);
  if (!reader) return nullptr;
  auto archive = std::make_shared<ArchiveDirectory>(std::move(reader), path, ++serials_);
  hosts_[next_host_] = HostSlot{path, st.st_dev, st.st_ino, st.st_size, modified, archive};
  next_host_ = (next_host_ + 1) % hosts_.size();
  return archive;
}

std::shared_ptr<Directory> ArchiveShelf::OpenPackFile(const fs::path& path) {
  auto archive = OpenFile(path);
  if (!archive) return nullptr;
  return std::make_shared<PackDirectory>(std::move(archive), ArchiveReader::kRoot, *this);
}

bool ArchiveShelf::IsArchiveMember(ArchiveDirectory& archive, uint32_t entry) {
  const auto& entries = archive.Reader().Entries();
  if (entry >= entries.size() || entries[entry].IsDirectory) return false;
  if (archive.kinds_[entry] == ArchiveDirectory::Kind::Unknown) {
    IdentifyMembers(archive, entries[entry].Parent);
  }
  return archive.kinds_[entry] == ArchiveDirectory::Kind::Archive;
}

void ArchiveShelf::IdentifyMembers(ArchiveDirectory& archive, uint32_t directory) {
  using Kind = ArchiveDirectory::Kind;
  ArchiveReader& reader = archive.Reader();
  const auto& entries = reader.Entries();
  const ArchiveLimits& limits = budget_->Limits();
  std::vector<uint32_t> named;
  for (const uint32_t child : reader.Children(directory)) {
    const ArchiveEntry& e = entries[child];
    if (e.IsDirectory || archive.kinds_[child] != Kind::Unknown) continue;
    // One too large to read is no pack to open.
    if (NamedAsPack(e.Name) && !(e.SizeKnown && e.Size > limits.MemberBytes)) {
      named.push_back(child);
    } else {
      archive.kinds_[child] = Kind::File;
    }
  }
  // In archive order, so that a compressed tar or a solid archive is decompressed once.
  std::sort(named.begin(), named.end(),
            [&](uint32_t a, uint32_t b) { return entries[a].Member < entries[b].Member; });
  uint8_t head[kHeadBytes];
  for (const uint32_t child : named) {
    size_t got = 0;
    const ArchiveFault fault = reader.ReadHead(child, head, &got);
    // What the break cut short is asked about again; one out of the work's reach is a file
    // (its open fails the same way).
    if (fault == ArchiveFault::Stopped) return;
    const std::span<const uint8_t> bytes(head, got);
    // Unreadable members are files too: they fail to open as files do.
    const ArchiveEntry& e = entries[child];
    const bool whole = got < kHeadBytes || (e.SizeKnown && e.Size == got);
    const bool pack = fault == ArchiveFault::None && IsArchiveHead(bytes, whole, budget_.get());
    if (budget_->Stopped()) return;
    archive.kinds_[child] = pack ? Kind::Archive : Kind::File;
  }
}

std::shared_ptr<ArchiveDirectory> ArchiveShelf::OpenMember(ArchiveDirectory& archive,
                                                           uint32_t entry) {
  for (const NestedSlot& slot : nested_) {
    if (slot.Archive && slot.Parent == archive.Serial() && slot.Entry == entry) return slot.Archive;
  }
  if (!IsArchiveMember(archive, entry)) return nullptr;
  ArchiveFault fault = ArchiveFault::None;
  ArchiveBytes bytes = ReadMember(archive, entry, &fault);
  if (!bytes) return nullptr;
  auto reader = ArchiveReader::OpenBytes(std::move(bytes), budget_);
  if (!reader) return nullptr;
  auto nested = std::make_shared<ArchiveDirectory>(
      std::move(reader), archive.Where() / archive.PathOf(entry), ++serials_);
  nested_[next_nested_] = NestedSlot{archive.Serial(), entry, nested};
  next_nested_ = (next_nested_ + 1) % nested_.size();
  return nested;
}

ArchiveBytes ArchiveShelf::ReadMember(ArchiveDirectory& archive, uint32_t entry,
                                      ArchiveFault* fault) {
  ArchiveBytes bytes = archive.Reader().ReadMember(entry, fault);
  if (!bytes && *fault == ArchiveFault::OverBudget) {
    // Whatever a caller still holds stays; the rest of the kept nested archives goes.
    for (NestedSlot& slot : nested_) slot = NestedSlot{};
    // And the decompressors' windows the other packs keep for reading on.
    for (const HostSlot& slot : hosts_) {
      if (slot.Archive && slot.Archive.get() != &archive) slot.Archive->Reader().Rest();
    }
    bytes = archive.Reader().ReadMember(entry, fault);
  }
  return bytes;
}

void ArchiveShelf::Rest() {
  for (const HostSlot& slot : hosts_) {
    if (slot.Archive) slot.Archive->Reader().Rest();
  }
  for (const NestedSlot& slot : nested_) {
    if (slot.Archive) slot.Archive->Reader().Rest();
  }
}

}  // namespace pc
