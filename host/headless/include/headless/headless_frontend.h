#pragma once
// The front-end of headless runs and tests: a virtual clock, scripted keys, and hooks
// that see every frame, port write and sample. Ctrl-Break arrives at the time limit.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "headless/key_script.h"
#include "pc/frontend.h"
#include "pc/vga_display.h"

namespace host {

struct PortWrite {
  pc::TimeNs Time;
  uint16_t Port;
  uint16_t Value;
  bool Wide;
  friend bool operator==(const PortWrite&, const PortWrite&) = default;
};

// A write as the port log (--ports) has it, one line: the time in microseconds to the
// nanosecond, the port and the value in hex (four digits for a 16-bit write), e.g.
// "1234.567 388 04". A reader that wants whole microseconds takes the integer part.
std::string PortLogLine(const PortWrite& write);

class HeadlessFrontend : public pc::Frontend {
 public:
  HeadlessFrontend() = default;

  void SetKeys(std::vector<ScriptedKey> keys) {
    keys_ = std::move(keys);
    next_key_ = 0;
    UpdateNextInput();
  }
  // Adds keys typed when `frame` begins (for tests): a "wait:N"-free script.
  void AddKeys(int64_t frame, std::vector<uint16_t> words);
  // The run ends as Ctrl-Break does once this much virtual time has passed, or, while the
  // machine works on a pack (which takes none of it), this much of the host's time since
  // the front-end was made.
  void SetLimit(pc::TimeNs limit) {
    limit_ = limit;
    UpdateNextInput();
  }

  // What the run shows: set any of them before the machine starts.
  std::function<void(int64_t, const pc::DisplayState&)> OnFrame;
  std::function<void(const PortWrite&)> OnPortWrite;
  std::function<void(const int16_t*, size_t)> OnSamples;
  // Keep every port write in PortLog (tests).
  bool RecordPorts = false;
  std::vector<PortWrite> PortLog;

  void PollInput(pc::TimeNs now, pc::Keyboard& keyboard) override;
  pc::TimeNs NextInputTime() const override { return next_input_; }
  void WorkGoesOn(pc::Keyboard& keyboard) override;
  void FrameBegins(int64_t frame, const pc::DisplayState& display) override;
  void PortWritten(pc::TimeNs now, uint16_t port, uint16_t value, bool wide) override;
  bool WantsSound() const override { return static_cast<bool>(OnSamples); }
  void Samples(const int16_t* samples, size_t count) override;

 private:
  void UpdateNextInput();

  std::vector<ScriptedKey> keys_;
  size_t next_key_ = 0;
  pc::TimeNs limit_ = 3600 * pc::kNsPerSecond;
  bool limit_hit_ = false;
  std::chrono::steady_clock::time_point made_ = std::chrono::steady_clock::now();
  pc::TimeNs next_input_ = limit_;  // the machine asks on every port access: kept
};

}  // namespace host
