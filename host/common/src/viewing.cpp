#include "host/viewing.h"

#include <algorithm>

#include "base/sauce_record.h"

namespace host {

void ViewingTracker::TextFileOpened(const std::filesystem::path& host_path, pc::FileView& bytes) {
  Picture picture{.HostPath = host_path};
  // The record's bytes, read through the file the program opened.
  if (const std::optional<int64_t> size = bytes.Size(); size && *size > 0) {
    const auto record = static_cast<int64_t>(vuriduz::kSauceRecordSize);
    const int64_t from = std::max<int64_t>(0, *size - record);
    picture.Tail.resize(static_cast<size_t>(*size - from));
    picture.Tail.resize(bytes.ReadAt(from, picture.Tail.data(), picture.Tail.size()));
  }
  viewed_ = std::move(picture);
  Changed(ViewingChange::kPictureBegins);
}

void ViewingTracker::TextFileClosed(bool read_to_end) {
  if (!viewed_ || viewed_->Closed) return;
  viewed_->Closed = true;
  viewed_->ReadToEnd = read_to_end;
  Changed(ViewingChange::kPictureClosed);
}

void ViewingTracker::DirectorySearchBegun(const std::filesystem::path& place,
                                          const pc::DirectorySearch& search) {
  if (viewed_) {
    viewed_.reset();
    Changed(ViewingChange::kPictureEnds);
  }
  if (search_ != nullptr && place == directory_) {
    previous_ = *search_;
  } else {
    previous_.reset();
  }
  search_ = &search;
  listed_ = false;
  if (place == directory_) return;
  directory_ = place;
  Changed(ViewingChange::kDirectory);
}

void ViewingTracker::ConsoleDrawn() {
  if (viewed_) {
    viewed_.reset();
    Changed(ViewingChange::kPictureEnds);
  }
  if (!listed_) {
    listed_ = true;
    Changed(ViewingChange::kListed);
  }
}

std::optional<ViewingTracker::Count> ViewingTracker::DirectoryCut() const {
  if (search_ == nullptr) return std::nullopt;
  // The directories come from the last search that asked for them, the files from the
  // last that asked for files only (the first pass of a list sees files too, and passes
  // over them).
  const pc::DirectorySearch* directories = nullptr;
  const pc::DirectorySearch* files = nullptr;
  for (const pc::DirectorySearch* s : {search_, previous_ ? &*previous_ : nullptr}) {
    if (s == nullptr) continue;
    if (s->Directories && directories == nullptr) directories = s;
    if (!s->Directories && files == nullptr) files = s;
  }
  if (files == nullptr) files = directories;
  if ((directories == nullptr || directories->Finished) && files->Finished) return std::nullopt;
  Count count;
  if (directories != nullptr) {
    count.Listed += directories->DirectoriesHanded;
    count.Total += std::max(directories->DirectoriesFound, directories->DirectoriesHanded);
  }
  count.Listed += files->FilesHanded;
  count.Total += std::max(files->FilesFound, files->FilesHanded);
  return count;
}

}  // namespace host
