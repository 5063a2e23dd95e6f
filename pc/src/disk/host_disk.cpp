#include "disk/host_disk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <utility>

#include "disk/host_directory.h"
#include "disk/host_file.h"

namespace pc {
namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

const DirectoryEntry* FindByName11(const std::vector<DirectoryEntry>& entries,
                                   const DosName11& name) {
  for (const auto& e : entries) {
    if (e.Name11 == name) return &e;
  }
  return nullptr;
}

// When a directory can be entered but not listed, its aliases are unknown; the name as
// typed, or in lower case, is the best guess at the host name.
std::optional<std::string> GuessInUnlisted(const fs::path& dir, std::string_view dosName,
                                           bool wantDirectory) {
  std::string lower(dosName);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const std::string& cand : {std::string(dosName), UpperAscii(dosName), lower}) {
    std::error_code ec;
    const auto st = fs::status(dir / cand, ec);
    if (ec) continue;
    if (wantDirectory ? fs::is_directory(st) : (fs::is_regular_file(st) || fs::is_directory(st)))
      return cand;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::string>> HostNamesBelow(const fs::path& p, const fs::path& base) {
  std::vector<std::string> pp, bp;
  for (const auto& e : p) {
    if (!e.empty() && e != ".") pp.push_back(e.native());
  }
  for (const auto& e : base) {
    if (!e.empty() && e != ".") bp.push_back(e.native());
  }
  if (bp.size() > pp.size() || !std::equal(bp.begin(), bp.end(), pp.begin())) return std::nullopt;
  std::vector<std::string> rest(pp.begin() + static_cast<std::ptrdiff_t>(bp.size()), pp.end());
  for (const auto& r : rest) {
    if (r == "..") return std::nullopt;
  }
  return rest;
}

HostDisk::HostDisk(fs::path root, ArchiveLimits limits, std::function<bool()> should_stop)
    : packs_(MakePacks(limits, std::move(should_stop))) {
  std::error_code ec;
  fs::path abs = fs::absolute(root, ec);
  if (ec) abs = root;
  root_as_given_ = abs.lexically_normal();
  root_ = fs::canonical(root_as_given_, ec);
  if (ec) root_ = root_as_given_;
}

bool HostDisk::DriveExists(char letter) const {
  return UpperAscii(letter) == 'C';
}

int64_t HostDisk::Capacity() const {
  std::error_code error;
  const auto space = fs::space(root_, error);
  if (error) return -1;
  return static_cast<int64_t>(std::min<uintmax_t>(space.capacity, INT64_MAX));
}

bool HostDisk::IsPackFile(const fs::path& hostPath) const {
  packs_->BeginOperation();
  return HostDirectory::IsPackFile(*packs_, hostPath);
}

HostDisk::Place HostDisk::RootPlace() const {
  return std::make_shared<HostDirectory>(root_, listings_, *packs_);
}

HostDisk::Place HostDisk::Locate(const Steps& steps) const {
  Place place = RootPlace();
  for (const Step& step : steps) {
    place = place->Follow(step);
    if (!place) return nullptr;
  }
  return place;
}

bool HostDisk::Enter(Place& place, const DirectoryEntry& entry, Steps& steps) const {
  Step step{entry.HostName, entry.Entry, !entry.IsDirectory};
  if (!entry.IsDirectory && !place->IsPack(entry)) return false;
  Place next = place->Follow(step);
  if (!next) return false;
  place = std::move(next);
  steps.push_back(std::move(step));
  return true;
}

HostDisk::ShortPath HostDisk::ShortNamesOf(const std::vector<std::string>& hostNames) const {
  packs_->BeginOperation();
  ShortPath out;
  Place place = RootPlace();
  Steps steps;
  for (size_t i = 0; i < hostNames.size(); ++i) {
    const DirectoryCache::Listing listing = place->List(nullptr);
    const auto found = std::find_if(listing->begin(), listing->end(), [&](const DirectoryEntry& e) {
      return e.HostName == hostNames[i];
    });
    if (found == listing->end()) break;
    out.Names.push_back(found->ShortName);
    if (i + 1 == hostNames.size()) {
      out.EndsInArchive = place->IsPack(*found);
    } else if (!Enter(place, *found, steps)) {
      break;  // a plain file: nothing is below it
    }
  }
  return out;
}

std::string HostDisk::CurrentDirectory() const {
  packs_->BeginOperation();
  std::string out = "C:\\";
  Place place = RootPlace();
  for (size_t i = 0; i < current_.size(); ++i) {
    const Step& step = current_[i];
    if (i > 0) out += '\\';
    std::optional<std::string> shown;
    if (place) {
      const DirectoryCache::Listing listing = place->List(nullptr);
      if (const DirectoryEntry* e = place->EntryOf(listing, step)) shown = e->ShortName;
      place = place->Follow(step);
    }
    // Upper-cased as it is when it can no longer be listed.
    out += shown.value_or(UpperAscii(step.Name));
  }
  return out;
}

fs::path HostDisk::CurrentHostDirectory() const {
  fs::path dir = root_;
  for (const Step& step : current_) {
    if (step.Pack || step.Entry != DirectoryEntry::kHostEntry) break;
    dir /= step.Name;
  }
  return dir;
}

fs::path HostDisk::CurrentPlace() const {
  fs::path place = root_;
  for (const Step& step : current_) place /= step.Name;
  return place;
}

uint16_t HostDisk::SetCurrentFromHost(const fs::path& hostDir) {
  std::error_code ec;
  const fs::path canon = fs::canonical(hostDir, ec);
  if (ec || !fs::is_directory(canon, ec) || ec) return kDosPathNotFound;
  auto parts = HostNamesBelow(canon, root_);
  if (!parts) return kDosPathNotFound;
  current_.clear();
  for (std::string& name : *parts) current_.push_back(Step{std::move(name)});
  return kDosOk;
}

uint16_t HostDisk::Walk(std::string_view path, Steps& dir, Place& place,
                        std::string_view* last) const {
  packs_->BeginOperation();
  place.reset();
  if (path.size() >= 2 && path[1] == ':') {
    if (!DriveExists(path[0])) return kDosInvalidDrive;
    path.remove_prefix(2);
  }
  dir = (!path.empty() && IsSeparator(path.front())) ? Steps{} : current_;
  if (last) {
    size_t cut = path.size();
    while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
    *last = path.substr(cut);
    path = path.substr(0, cut);
  }
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i])) ++i;
    size_t j = i;
    while (j < path.size() && !IsSeparator(path[j])) ++j;
    const std::string_view part = path.substr(i, j - i);
    i = j;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!dir.empty()) dir.pop_back();
      place.reset();
      continue;
    }
    const auto name = ParseDosName(part, false);
    if (!name) return kDosPathNotFound;
    if (!place) place = Locate(dir);
    if (!place) return kDosPathNotFound;
    std::error_code ec;
    const DirectoryCache::Listing listing = place->List(&ec);
    const DirectoryEntry* e = FindByName11(*listing, *name);
    if (e && Enter(place, *e, dir)) continue;
    if (ec && place->HostPath()) {
      if (auto guess = GuessInUnlisted(*place->HostPath(), part, true)) {
        Step step{std::move(*guess)};
        place = place->Follow(step);
        dir.push_back(std::move(step));
        continue;
      }
    }
    return kDosPathNotFound;
  }
  return kDosOk;
}

uint16_t HostDisk::ChangeDirectory(std::string_view dosPath) {
  if (dosPath.empty()) return kDosPathNotFound;
  Steps dir;
  Place place;
  if (const uint16_t rc = Walk(dosPath, dir, place, nullptr); rc != kDosOk) return rc;
  current_ = std::move(dir);
  // Out of every pack: what the readers keep for reading on (an open pack file, a
  // decoder's window) is let go.
  if (std::none_of(current_.begin(), current_.end(), [](const Step& s) { return s.Pack; })) {
    packs_->Rest();
  }
  return kDosOk;
}

uint16_t HostDisk::Find(std::string_view dosPattern, uint8_t attrMask,
                        std::vector<DosFindEntry>& out) const {
  out.clear();
  Steps dir;
  Place place;
  std::string_view last;
  if (const uint16_t rc = Walk(dosPattern, dir, place, &last); rc != kDosOk) return rc;
  if (attrMask == kAttrVolume) return kDosOk;  // volume label only, and there is none
  const auto pattern = ParseDosName(last, true);
  if (!pattern) return kDosOk;
  if (!place) place = Locate(dir);
  if (!place) return kDosPathNotFound;

  // Read-only and archive never exclude an entry; hidden, system and directory entries
  // need their bit in the mask.
  const auto qualifies = [attrMask](uint8_t attr) {
    return (attr & ~attrMask & (kAttrHidden | kAttrSystem | kAttrDirectory)) == 0;
  };
  if (!dir.empty() && qualifies(kAttrDirectory)) {
    for (std::string_view dots : {".", ".."}) {
      if (Name11Matches(*pattern, *ParseDosName(dots, false)))
        out.push_back(DosFindEntry{std::string(dots), kAttrDirectory, 0});
    }
  }

  const DirectoryCache::Listing listing = place->List(nullptr);
  // Everything in a pack is read-only.
  const uint8_t base = place->HostPath() ? 0 : kAttrReadOnly;
  // The listing is in short-name order already, which is the order searches report.
  for (const auto& e : *listing) {
    if (!Name11Matches(*pattern, e.Name11)) continue;
    uint8_t attr = base | (e.IsDirectory ? kAttrDirectory : 0);
    if (e.HostName.front() == '.') attr |= kAttrHidden;
    // Read-only never decides whether an entry qualifies, so it can wait.
    if (!qualifies(attr)) continue;
    DosFindEntry found{e.ShortName, attr, e.IsDirectory ? 0 : e.Size, place, e.HostName, e.Entry};
    found.Complete = e.IsDirectory;
    found.DirectoriesQualify = qualifies(attr | kAttrDirectory);
    out.push_back(std::move(found));
  }
  return kDosOk;
}

bool HostDisk::Complete(DosFindEntry& entry) const {
  if (entry.Complete) return true;
  entry.Complete = true;
  if (!entry.From) return true;
  packs_->BeginOperation();
  return entry.From->Complete(entry);
}

uint16_t HostDisk::Resolve(std::string_view dosPath, Target& target) const {
  Steps dir;
  Place place;
  std::string_view last;
  if (const uint16_t rc = Walk(dosPath, dir, place, &last); rc != kDosOk) return rc;
  if (last.empty()) return kDosPathNotFound;  // "C:\ART\" names no file
  if (last == "." || last == "..") return kDosAccessDenied;
  const auto name = ParseDosName(last, false);
  if (!name) return kDosFileNotFound;  // wildcards and bad characters
  if (!place) place = Locate(dir);
  if (!place) return kDosPathNotFound;
  std::error_code ec;
  const DirectoryCache::Listing listing = place->List(&ec);
  if (const DirectoryEntry* e = FindByName11(*listing, *name)) {
    if (e->IsDirectory || place->IsPack(*e)) return kDosAccessDenied;
    target = Target{place, *e};
    return kDosOk;
  }
  if (!ec || !place->HostPath()) return kDosFileNotFound;
  const fs::path& hostDir = *place->HostPath();
  const std::optional<std::string> hostName = GuessInUnlisted(hostDir, last, false);
  if (!hostName) return kDosFileNotFound;
  if (fs::is_directory(hostDir / *hostName, ec) ||
      HostDirectory::IsPackFile(*packs_, hostDir / *hostName)) {
    return kDosAccessDenied;
  }
  target = Target{place, DirectoryEntry{*hostName, {}, {}, false}};
  return kDosOk;
}

uint16_t HostDisk::ResolveFile(std::string_view dosPath, fs::path& hostPath) const {
  Target target;
  if (const uint16_t rc = Resolve(dosPath, target); rc != kDosOk) return rc;
  hostPath = target.In->HostPathOf(target.Entry);
  return kDosOk;
}

uint16_t HostDisk::Open(std::string_view dosPath, std::unique_ptr<HostFile>& file) const {
  Target target;
  if (const uint16_t rc = Resolve(dosPath, target); rc != kDosOk) return rc;
  file = target.In->Open(target.Entry);
  if (!file) return kDosAccessDenied;
  file->HostPath = target.In->HostPathOf(target.Entry);
  return kDosOk;
}

}  // namespace pc
