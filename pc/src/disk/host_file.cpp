#include "disk/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pc {

namespace {

// A host file, read through stdio.
class StdioFile final : public HostFile {
 public:
  explicit StdioFile(std::FILE* file) : file_(file) {}
  ~StdioFile() override;

  size_t Read(uint8_t* buffer, size_t count) override;
  bool ReadFailed() const override;
  std::optional<int64_t> Size() override;
  bool Seek(int64_t position) override;
  size_t ReadAt(int64_t position, uint8_t* buffer, size_t count) override;

 private:
  std::FILE* file_;
};

}  // namespace

std::unique_ptr<HostFile> HostFile::OpenForReading(const std::filesystem::path& hostPath) {
  // Only a regular file is opened, and the open itself never waits: a FIFO would block
  // it until a writer came, and opening a device can do things of its own. The type is
  // looked at first, so a device is never opened at all, and again on the descriptor,
  // which is what counts: the name may have become something else in between.
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // Reads behave as on a descriptor opened the ordinary way.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* opened = ::fdopen(fd, "rb");
  if (opened == nullptr) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<StdioFile>(opened);
}

StdioFile::~StdioFile() {
  std::fclose(file_);
}

size_t StdioFile::Read(uint8_t* buffer, size_t count) {
  // stdio may keep the end it once met (glibc does for short reads); the file may have
  // grown past it.
  if (std::feof(file_) && !std::ferror(file_)) std::clearerr(file_);
  return std::fread(buffer, 1, count, file_);
}

bool StdioFile::ReadFailed() const {
  return std::ferror(file_) != 0;
}

std::optional<int64_t> StdioFile::Size() {
  const long here = std::ftell(file_);
  if (std::fseek(file_, 0, SEEK_END) != 0) return std::nullopt;
  const int64_t size = std::ftell(file_);
  std::fseek(file_, here, SEEK_SET);
  return size < 0 ? 0 : size;
}

bool StdioFile::Seek(int64_t position) {
  return std::fseek(file_, static_cast<long>(position), SEEK_SET) == 0;
}

// pread on the descriptor: stdio's position, buffer and error flag stay the program's.
size_t StdioFile::ReadAt(int64_t position, uint8_t* buffer, size_t count) {
  size_t got = 0;
  // A regular file gives what it has; each turn reads more or ends the loop.
  while (got < count) {
    const ssize_t n = ::pread(::fileno(file_), buffer + got, count - got,
                              static_cast<off_t>(position) + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

}  // namespace pc
