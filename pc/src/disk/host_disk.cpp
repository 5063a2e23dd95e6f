#include "disk/host_disk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <utility>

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

HostDisk::HostDisk(fs::path root, ArchiveLimits limits) : archives_(limits) {
  std::error_code ec;
  fs::path abs = fs::absolute(root, ec);
  if (ec) abs = root;
  rootAsGiven_ = abs.lexically_normal();
  root_ = fs::canonical(rootAsGiven_, ec);
  if (ec) root_ = rootAsGiven_;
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

bool HostDisk::IsArchiveFile(const fs::path& hostPath) const {
  struct stat st {};
  return ::stat(hostPath.c_str(), &st) == 0 && archives_.IsArchiveFile(hostPath, st);
}

DirectoryCache::Listing HostDisk::ListingAt(const Place& place, std::error_code* error) const {
  if (!place.Archive) return listings_.Get(place.HostDir, error);
  if (error) error->clear();
  return place.Archive->ListingOf(place.Directory);
}

std::optional<uint32_t> HostDisk::EntryOf(const Place& place, const Step& step) const {
  const ArchiveReader& reader = place.Archive->Reader();
  const auto& entries = reader.Entries();
  const auto fits = [&](uint32_t e) {
    return e < entries.size() && e != ArchiveReader::kRoot &&
           entries[e].Parent == place.Directory && entries[e].IsDirectory == !step.Archive &&
           entries[e].Name == step.Name;
  };
  if (fits(step.Entry)) return step.Entry;
  for (const uint32_t e : reader.Children(place.Directory)) {
    if (fits(e)) return e;
  }
  return std::nullopt;
}

bool HostDisk::Advance(Place& place, const Step& step) const {
  if (!place.Archive) {
    if (!step.Archive) {
      place.HostDir /= step.Name;
      return true;
    }
    auto archive = archives_.OpenFile(place.HostDir / step.Name);
    if (!archive) return false;
    place = Place{place.HostDir / step.Name, std::move(archive), ArchiveReader::kRoot};
    return true;
  }
  const std::optional<uint32_t> entry = EntryOf(place, step);
  if (!entry) return false;
  if (!step.Archive) {
    place.Directory = *entry;
    return true;
  }
  auto nested = archives_.OpenMember(*place.Archive, *entry);
  if (!nested) return false;
  place = Place{place.HostDir, std::move(nested), ArchiveReader::kRoot};
  return true;
}

std::optional<HostDisk::Place> HostDisk::Locate(const Steps& steps) const {
  Place place{root_, nullptr, ArchiveReader::kRoot};
  for (const Step& step : steps) {
    if (!Advance(place, step)) return std::nullopt;
  }
  return place;
}

bool HostDisk::IsArchive(const Place& place, const DirectoryEntry& entry) const {
  if (entry.IsDirectory) return false;
  if (place.Archive) return archives_.IsArchiveMember(*place.Archive, entry.Entry);
  return IsArchiveFile(place.HostDir / entry.HostName);
}

bool HostDisk::Enter(Place& place, const DirectoryEntry& entry, Steps& steps) const {
  Step step{entry.HostName, entry.Entry, !entry.IsDirectory};
  if (!entry.IsDirectory && !IsArchive(place, entry)) return false;
  if (!Advance(place, step)) return false;
  steps.push_back(std::move(step));
  return true;
}

HostDisk::ShortPath HostDisk::ShortNamesOf(const std::vector<std::string>& hostNames) const {
  ShortPath out;
  Place place{root_, nullptr, ArchiveReader::kRoot};
  Steps steps;
  for (size_t i = 0; i < hostNames.size(); ++i) {
    const DirectoryCache::Listing listing = ListingAt(place, nullptr);
    const auto found = std::find_if(listing->begin(), listing->end(), [&](const DirectoryEntry& e) {
      return e.HostName == hostNames[i];
    });
    if (found == listing->end()) break;
    out.Names.push_back(found->ShortName);
    if (i + 1 == hostNames.size()) {
      out.EndsInArchive = IsArchive(place, *found);
    } else if (!Enter(place, *found, steps)) {
      break;  // a plain file: nothing is below it
    }
  }
  return out;
}

std::string HostDisk::CurrentDirectory() const {
  std::string out = "C:\\";
  std::optional<Place> place = Place{root_, nullptr, ArchiveReader::kRoot};
  for (size_t i = 0; i < current_.size(); ++i) {
    const Step& step = current_[i];
    if (i > 0) out += '\\';
    std::optional<std::string> shown;
    if (place) {
      const std::optional<uint32_t> entry =
          place->Archive ? EntryOf(*place, step) : std::optional<uint32_t>();
      const DirectoryCache::Listing listing = ListingAt(*place, nullptr);
      for (const auto& e : *listing) {
        if (place->Archive ? entry && e.Entry == *entry : e.HostName == step.Name) {
          shown = e.ShortName;
          break;
        }
      }
      if (!Advance(*place, step)) place.reset();
    }
    // Upper-cased as it is when it can no longer be listed.
    out += shown.value_or(UpperAscii(step.Name));
  }
  return out;
}

fs::path HostDisk::CurrentHostDirectory() const {
  fs::path dir = root_;
  for (const Step& step : current_) {
    if (step.Archive || step.Entry != DirectoryEntry::kHostEntry) break;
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

uint16_t HostDisk::Walk(std::string_view path, Steps& dir, std::optional<Place>& place,
                        std::string_view* last) const {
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
    const DirectoryCache::Listing listing = ListingAt(*place, &ec);
    const DirectoryEntry* e = FindByName11(*listing, *name);
    if (e && Enter(*place, *e, dir)) continue;
    if (ec && !place->Archive) {
      if (auto guess = GuessInUnlisted(place->HostDir, part, true)) {
        place->HostDir /= *guess;
        dir.push_back(Step{std::move(*guess)});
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
  std::optional<Place> place;
  if (const uint16_t rc = Walk(dosPath, dir, place, nullptr); rc != kDosOk) return rc;
  current_ = std::move(dir);
  // Out of every archive: what the readers keep for reading on (an open archive file, a
  // decoder's window) is let go.
  if (std::none_of(current_.begin(), current_.end(), [](const Step& s) { return s.Archive; })) {
    archives_.Rest();
  }
  return kDosOk;
}

uint16_t HostDisk::Find(std::string_view dosPattern, uint8_t attrMask,
                        std::vector<DosFindEntry>& out) const {
  out.clear();
  Steps dir;
  std::optional<Place> place;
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

  const DirectoryCache::Listing listing = ListingAt(*place, nullptr);
  const auto handle =
      place->Archive ? nullptr : std::make_shared<const HostDirectoryHandle>(place->HostDir);
  // Everything in an archive is read-only.
  const uint8_t base = place->Archive ? kAttrReadOnly : 0;
  // The listing is in short-name order already, which is the order searches report.
  for (const auto& e : *listing) {
    if (!Name11Matches(*pattern, e.Name11)) continue;
    uint8_t attr = base | (e.IsDirectory ? kAttrDirectory : 0);
    if (e.HostName.front() == '.') attr |= kAttrHidden;
    // Read-only never decides whether an entry qualifies, so it can wait.
    if (!qualifies(attr)) continue;
    DosFindEntry found{e.ShortName, attr, 0, handle, e.HostName};
    found.Complete = e.IsDirectory;
    found.DirectoriesQualify = qualifies(attr | kAttrDirectory);
    if (place->Archive) {
      found.HostName.clear();
      found.Archive = place->Archive;
      found.Entry = e.Entry;
      found.Size = e.IsDirectory ? 0 : e.Size;
    }
    out.push_back(std::move(found));
  }
  return kDosOk;
}

bool HostDisk::Complete(DosFindEntry& entry) const {
  if (entry.Complete) return true;
  entry.Complete = true;
  if (entry.Archive) {
    if (!archives_.IsArchiveMember(*entry.Archive, entry.Entry)) return true;
    entry.Attr |= kAttrDirectory;
    entry.Size = 0;
    return entry.DirectoriesQualify;
  }
  if (!entry.HostDir || entry.HostDir->Fd() < 0) return true;
  // One stat gives all three: the size, whether this user may write the file, and what
  // tells an archive known before from a file to look at, so a search of a big directory
  // costs one system call an entry once its archives are known.
  struct stat st {};
  if (::fstatat(entry.HostDir->Fd(), entry.HostName.c_str(), &st, 0) != 0) return true;
  if (archives_.IsArchiveFile(entry.HostDir->Path(), entry.HostName, st)) {
    entry.Attr |= kAttrDirectory | kAttrReadOnly;
    return entry.DirectoriesQualify;
  }
  if (st.st_size > 0) entry.Size = static_cast<uint64_t>(st.st_size);
  if (!UserMayWrite(st)) entry.Attr |= kAttrReadOnly;
  return true;
}

uint16_t HostDisk::Resolve(std::string_view dosPath, Target& target) const {
  Steps dir;
  std::optional<Place> place;
  std::string_view last;
  if (const uint16_t rc = Walk(dosPath, dir, place, &last); rc != kDosOk) return rc;
  if (last.empty()) return kDosPathNotFound;  // "C:\ART\" names no file
  if (last == "." || last == "..") return kDosAccessDenied;
  const auto name = ParseDosName(last, false);
  if (!name) return kDosFileNotFound;  // wildcards and bad characters
  if (!place) place = Locate(dir);
  if (!place) return kDosPathNotFound;
  std::error_code ec;
  const DirectoryCache::Listing listing = ListingAt(*place, &ec);
  std::optional<std::string> hostName;
  if (const DirectoryEntry* e = FindByName11(*listing, *name)) {
    if (e->IsDirectory || IsArchive(*place, *e)) return kDosAccessDenied;
    if (place->Archive) {
      target = Target{place->Archive->Where() / place->Archive->PathOf(e->Entry), place->Archive,
                      e->Entry};
      return kDosOk;
    }
    hostName = e->HostName;
  } else if (ec && !place->Archive) {
    hostName = GuessInUnlisted(place->HostDir, last, false);
    if (hostName && (fs::is_directory(place->HostDir / *hostName, ec) ||
                     IsArchiveFile(place->HostDir / *hostName))) {
      return kDosAccessDenied;
    }
  }
  if (!hostName) return kDosFileNotFound;
  target = Target{place->HostDir / *hostName, nullptr, 0};
  return kDosOk;
}

uint16_t HostDisk::ResolveFile(std::string_view dosPath, fs::path& hostPath) const {
  Target target;
  if (const uint16_t rc = Resolve(dosPath, target); rc != kDosOk) return rc;
  hostPath = std::move(target.HostPath);
  return kDosOk;
}

uint16_t HostDisk::Open(std::string_view dosPath, std::unique_ptr<HostFile>& file) const {
  Target target;
  if (const uint16_t rc = Resolve(dosPath, target); rc != kDosOk) return rc;
  if (target.Archive) {
    ArchiveFault fault = ArchiveFault::None;
    file = HostFile::OfMember(archives_.ReadMember(*target.Archive, target.Entry, &fault));
  } else {
    file = HostFile::OpenForReading(target.HostPath);
  }
  if (!file) return kDosAccessDenied;
  file->HostPath = std::move(target.HostPath);
  return kDosOk;
}

}  // namespace pc
