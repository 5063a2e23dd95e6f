#pragma once
// A file opened through drive C:, for reading only: a host file, or a pack's member read
// from memory (pack_directory.h). The one place the machine reads a file's bytes; it also carries
// the read-ahead of the DOS view's text reads.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pc {

class HostFile {
 public:
  // Nothing when the host will not open it or it is no regular file (a FIFO, a device, a
  // socket, whatever a listing said of the name): the open never blocks.
  static std::unique_ptr<HostFile> OpenForReading(const std::filesystem::path& hostPath);
  virtual ~HostFile() = default;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  // Up to `count` bytes from the current position; fewer at the end or on a read error.
  // A read at the end looks again: a file that has grown since is read on.
  virtual size_t Read(uint8_t* buffer, size_t count) = 0;
  // Whether a read failed (rather than reaching the end).
  virtual bool ReadFailed() const = 0;
  // The size in bytes, the position left where it was; nothing when the end can't be
  // found. A size the host can't tell reads as 0.
  virtual std::optional<int64_t> Size() = 0;
  // False when the host refuses the position.
  virtual bool Seek(int64_t position) = 0;
  // Up to `count` bytes from `position`, leaving the position and the read's state as they
  // are: the machine's own look at a file the program has open.
  virtual size_t ReadAt(int64_t position, uint8_t* buffer, size_t count) = 0;

  // The host path it was opened as: a pack's member is the pack's host path followed by
  // the member's path inside it. Set by the drive's open; never opened again as such.
  const std::filesystem::path& HostPath() const { return host_path_; }
  void SetHostPath(std::filesystem::path path) { host_path_ = std::move(path); }

  // Read-ahead for text files.
  std::vector<uint8_t> Buffer;
  size_t Position = 0;
  bool Failed = false;

 protected:
  HostFile() = default;

 private:
  std::filesystem::path host_path_;
};

}  // namespace pc
