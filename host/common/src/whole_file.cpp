#include "host/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace host {

namespace fs = std::filesystem;

fs::path TemporaryBeside(const fs::path& path, bool hidden) {
  static std::atomic<uint64_t> serial{0};
  std::string leaf = hidden ? "." : "";
  leaf += path.filename().string();
  leaf += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1));
  return path.parent_path() / leaf;
}

bool WriteFileWhole(const fs::path& path, std::string_view bytes, const fs::path& temporary,
                    std::string* error) {
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot write " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  int write_error = 0;
  while (done < bytes.size() && write_error == 0) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      write_error = ENOSPC;  // nothing taken and no error: a full disk
    } else if (errno != EINTR) {
      write_error = errno;
    }
  }
  const bool closed = ::close(fd) == 0;
  if (write_error != 0 || !closed) {
    *error = "cannot write " + path.string() + ": " +
             std::strerror(write_error != 0 ? write_error : errno);
    ::unlink(temporary.c_str());
    return false;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path.string() + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace host
