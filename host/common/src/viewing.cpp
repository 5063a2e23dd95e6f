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

void ViewingTracker::DirectorySearchBegun(const std::filesystem::path& host_directory) {
  ConsoleDrawn();
  if (host_directory == directory_) return;
  directory_ = host_directory;
  Changed(ViewingChange::kDirectory);
}

void ViewingTracker::ConsoleDrawn() {
  if (!viewed_) return;
  viewed_.reset();
  Changed(ViewingChange::kPictureEnds);
}

}  // namespace host
