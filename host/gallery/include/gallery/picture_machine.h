#pragma once
// A machine for the gallery: virtual clock, no sound chip, drive C: a given host
// directory, and a Ctrl-Break the moment the run is stopped or the job's time is up
// (at the machine's next safe point: a DOS read every few kilobytes, every pack step).
// What the gallery needs of the machine is here and nowhere else.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <span>

#include "pc/frontend.h"
#include "pc/services.h"
#include "pc/vga_crtc.h"
#include "pc/vga_display.h"

namespace pc {
class Machine;
}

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

  pc::Services& Program();
  // The host directory behind DOS's current directory (inside a pack too).
  std::filesystem::path CurrentHostDirectory() const;
  // The host path of the text file just opened (call it right after a Reset that worked).
  std::filesystem::path OpenedHostPath() const;
  // Bytes the program has taken of the text file it opened last (through its close).
  uint64_t BytesRead() const;
  void SetVgaOverride(const pc::VgaOverride& settings);
  pc::DisplayState CurrentDisplay() const;

  // Whether the break came from the stopped run (else from the deadline).
  bool Stopped() const { return stop_.load(std::memory_order_relaxed); }

 private:
  class BreakFrontend;
  const std::atomic<bool>& stop_;
  std::unique_ptr<BreakFrontend> frontend_;
  std::unique_ptr<pc::Machine> machine_;
};

}  // namespace host::gallery
