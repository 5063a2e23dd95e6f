#pragma once
// A machine for the gallery: virtual clock, no sound chip, drive C: a given host
// directory, and a Ctrl-Break the moment the run is stopped or the job's time is up
// (at the machine's next safe point: a DOS read every few kilobytes, every pack step).
// What the gallery needs of the machine is here and nowhere else.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>

#include "pc/machine.h"
#include "pc/services.h"
#include "pc/vga_display.h"

namespace host::gallery {

class PictureMachine {
 public:
  using Clock = std::chrono::steady_clock;

  // `stop` is shared by every job of a run; `deadline` is this job's.
  PictureMachine(const std::filesystem::path& root, const std::atomic<bool>& stop,
                 Clock::time_point deadline);
  ~PictureMachine();
  PictureMachine(const PictureMachine&) = delete;
  PictureMachine& operator=(const PictureMachine&) = delete;

  pc::Services& Program() { return machine_->Program(); }
  // The host directory behind DOS's current directory (inside a pack, the one holding it).
  std::filesystem::path CurrentHostDirectory() const { return machine_->CurrentHostDirectory(); }
  // The host path of the last file opened as a text file (a pack's member: the pack's
  // path and the member's); empty before one was.
  const std::filesystem::path& OpenedHostPath() const;
  // Whether the program's reads had reached the end of the text file it closed last.
  bool ClosedAtEnd() const;
  void SetVgaOverride(const pc::VgaOverride& settings) { machine_->SetVgaOverride(settings); }
  pc::DisplayState CurrentDisplay() const { return machine_->CurrentDisplay(); }

  // Whether the break came from the stopped run (else from the deadline).
  bool Stopped() const { return stop_.load(std::memory_order_relaxed); }

 private:
  class BreakFrontend;
  class Viewing;
  const std::atomic<bool>& stop_;
  std::unique_ptr<BreakFrontend> frontend_;
  std::unique_ptr<Viewing> viewing_;
  std::unique_ptr<pc::Machine> machine_;
};

}  // namespace host::gallery
