#pragma once
// DOS on the host: drive C: is the host disk, files are host files opened for reading.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "line_pacing.h"
#include "pc/clock.h"
#include "pc/dos.h"

namespace pc {

class HostDisk;
class Runtime;

class HostDos final : public Dos {
 public:
  // What DOS takes of the machine under it.
  struct MachineLink {
    // Runs before each host read of a text file: the machine's safe point and its break
    // check, as DOS checks for Ctrl-Break at its calls.
    std::function<void()> SafePoint;
    // The machine's clock as it stands.
    std::function<TimeNs()> Now;
    // A machine wait until the time `arrival` names, asked again as things happen on the
    // way (the line speed may change meanwhile); it acts on a Ctrl-Break that comes.
    std::function<void(const std::function<TimeNs()>& arrival)> WaitFor;
  };

  // `disk` is drive C:; `command_tail` is cut to the 127 bytes DOS keeps. Without a
  // machine the text files are read with no safe point and never paced.
  HostDos(Runtime& runtime, HostDisk& disk, std::string command_tail, MachineLink machine = {});

  std::string GetDir(uint8_t drive = 0) const override;
  void ChDir(std::string_view path) override;
  uint16_t FindFirst(std::string_view pattern, uint8_t attributes, SearchRecord& record) override;
  uint16_t FindNext(SearchRecord& record) override;
  int64_t DiskSize(uint8_t drive) const override;
  const std::string& CommandTail() const override { return command_tail_; }

  void Reset(TextFile& file, std::string_view name) override;
  uint8_t Read(TextFile& file) override;
  void Close(TextFile& file) override;
  void Reset(UntypedFile& file, std::string_view name) override;
  int64_t FileSize(UntypedFile& file) override;
  void Seek(UntypedFile& file, int64_t position) override;
  size_t BlockRead(UntypedFile& file, uint8_t* buffer, size_t count) override;
  void Close(UntypedFile& file) override;

  // Told of a text file opened (its host path, and its last kViewedTailSize bytes or all
  // of a shorter one) and of a change of directory.
  static constexpr size_t kViewedTailSize = 128;
  std::function<void(const std::filesystem::path&, std::span<const uint8_t>)> OnTextFileOpened;
  std::function<void()> OnDirectoryChanged;
  // The line the text file being read comes over (line_pacing.h).
  LinePacing& Line() { return line_; }
  const LinePacing& Line() const { return line_; }

 private:
  // The guard of every file operation: false, with nothing done, while an error is
  // pending; false with 103 recorded when the file is not open.
  bool Usable(OpenFile& file);
  void Open(OpenFile& file, std::string_view name);
  void CloseFile(OpenFile& file);
  int Peek(TextFile& file);  // next byte or -1
  static std::vector<uint8_t> TailOf(HostFile& file);
  // Waits until the line has brought the next byte of `file` (or its end).
  void AwaitArrival(const HostFile& file);

  Runtime& runtime_;
  HostDisk& disk_;
  std::string command_tail_;
  MachineLink machine_;
  LinePacing line_;
};

}  // namespace pc
