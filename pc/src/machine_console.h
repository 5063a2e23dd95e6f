#pragma once
// The console on the machine: text memory, the BIOS cursor, the keyboard buffer, the
// speaker and the clock.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "pc/clock.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/runtime.h"
#include "pc/services.h"
#include "pc/viewing_observer.h"
#include "sound.h"
#include "vga_crtc.h"

namespace pc {

// What the console works with, handed in by the machine that wires it.
struct ConsoleParts {
  uint8_t* Video;  // the colour text segment
  VgaCrtc& Crtc;   // the BIOS cursor's place is the hardware cursor's
  Keyboard& Keys;
  SoundOutput& Sound;
  Runtime& Exit;
  const TimeNs& Now;
  std::function<void()> Sync;  // a safe point
  std::function<void(Registers&)> VideoBios;
  std::function<void()> WaitForKey;
  std::function<void(TimeNs)> WaitUntilOrBreak;  // a wait that a Ctrl-Break ends
  ViewingObserver* Viewing = nullptr;            // told when the console draws
};

class MachineConsole final : public Console {
 public:
  explicit MachineConsole(ConsoleParts parts) : m_(std::move(parts)) {}

  void Initialise() override;
  void ClearWindow() override;
  void GotoXY(int column, int row) override;
  int WhereX() const override { return column_ + 1; }
  int WhereY() const override { return row_ + 1; }
  void Write(std::string_view text) override;
  bool KeyPressed() override;
  uint8_t ReadKey() override;
  void Tone(uint32_t hz) override;
  void ToneOff() override;
  void Delay(uint32_t milliseconds) override;

  // What was written since the screen was last cleared, its last kTranscriptLimit bytes.
  const std::string& Transcript() const { return transcript_; }
  static constexpr size_t kTranscriptLimit = 4096;

  // Acts on a pending Ctrl-Break: empties the keyboard, writes "^C" and a line end and
  // ends the program with 255. The console's calls and the DOS view's text reads do it.
  void CheckBreak();

 private:
  void Put(uint8_t byte);
  void NewLine();
  void ScrollUp();
  void UpdateCursor();
  void Record(std::string_view text);
  void Drawn() {
    if (m_.Viewing != nullptr) m_.Viewing->ConsoleDrawn();
  }

  ConsoleParts m_;
  int column_ = 0;  // 0-based write position
  int row_ = 0;
  int pending_scan_ = -1;  // the second half of an extended key
  std::string transcript_;
};

}  // namespace pc
