#pragma once
// DOS on the host: drive C: is the host disk, files are host files opened for reading.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "line_pacing.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/viewing_observer.h"

namespace pc {

class HostDisk;
struct SearchSnapshot;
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

  // Who is told of text files opened and closed and of directory searches; none is told
  // when null.
  void SetViewingObserver(ViewingObserver* observer) { viewing_ = observer; }
  // The line the text file being read comes over (line_pacing.h).
  LinePacing& Line() { return line_; }
  const LinePacing& Line() const { return line_; }

 private:
  // The guard of every file operation: false, with nothing done, while an error is
  // pending; false with 103 recorded when the file is not open.
  bool Usable(OpenFile& file);
  void BreakIfPackWorkStopped();
  void Open(OpenFile& file, std::string_view name);
  void CloseFile(OpenFile& file);
  int Peek(TextFile& file);  // next byte or -1
  // Waits until the line has brought the next byte of `file` (or its end).
  void AwaitArrival(const HostFile& file);

  Runtime& runtime_;
  HostDisk& disk_;
  std::string command_tail_;
  MachineLink machine_;
  LinePacing line_;
  ViewingObserver* viewing_ = nullptr;
  // The last search begun, and what the program has read of it.
  const SearchSnapshot* search_ = nullptr;
  DirectorySearch search_summary_;
};

}  // namespace pc
