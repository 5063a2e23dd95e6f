// A pack member opened as a file: reads, seeks and sizes from its bytes in memory,
// exactly as a host file of those bytes answers them.
#include <algorithm>
#include <cstring>

#include "disk/host_file.h"
#include "disk/pack_directory.h"

namespace pc {

namespace {

class MemberFile final : public HostFile {
 public:
  explicit MemberFile(ArchiveBytes bytes) : bytes_(std::move(bytes)) {}

  size_t Read(uint8_t* buffer, size_t count) override {
    const size_t size = bytes_->Size();
    if (position_ >= size) return 0;
    const size_t got = std::min<uint64_t>(count, size - position_);
    std::memcpy(buffer, bytes_->Bytes().data() + position_, got);
    position_ += got;
    return got;
  }
  bool ReadFailed() const override { return false; }
  std::optional<int64_t> Size() override { return static_cast<int64_t>(bytes_->Size()); }
  // Past the end is allowed, as on the host; reads there give nothing.
  bool Seek(int64_t position) override {
    if (position < 0) return false;
    position_ = static_cast<uint64_t>(position);
    return true;
  }
  size_t ReadAt(int64_t position, uint8_t* buffer, size_t count) override {
    const size_t size = bytes_->Size();
    if (position < 0 || static_cast<uint64_t>(position) >= size) return 0;
    const size_t got = std::min<uint64_t>(count, size - static_cast<uint64_t>(position));
    std::memcpy(buffer, bytes_->Bytes().data() + position, got);
    return got;
  }

 private:
  ArchiveBytes bytes_;
  uint64_t position_ = 0;
};

}  // namespace

std::unique_ptr<HostFile> MemberFileOf(ArchiveBytes bytes) {
  if (!bytes) return nullptr;
  return std::make_unique<MemberFile>(std::move(bytes));
}

}  // namespace pc
