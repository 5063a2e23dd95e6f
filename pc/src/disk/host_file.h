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

#include "pc/viewing_observer.h"

namespace pc {

class HostFile : public FileView {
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
  std::optional<int64_t> Size() override = 0;
  // False when the host refuses the position.
  virtual bool Seek(int64_t position) = 0;
  // Up to `count` bytes from `position`, leaving the position and the read's state as they
  // are: the machine's own look at a file the program has open.
  size_t ReadAt(int64_t position, uint8_t* buffer, size_t count) override = 0;

  // The host path it was opened as: for a member of a pack, the pack's path followed by
  // the member's path inside it. Set by the drive's open; never opened again as such.
  std::filesystem::path HostPath;

  // Read-ahead for text files, and whether the reads reached the text's end.
  std::vector<uint8_t> Buffer;
  size_t Position = 0;
  bool Failed = false;
  bool ReachedEnd = false;

 protected:
  HostFile() = default;

 private:
  std::filesystem::path host_path_;
};

}  // namespace pc
