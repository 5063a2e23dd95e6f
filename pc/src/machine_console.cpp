#include "machine_console.h"

#include <cstring>

namespace pc {

void MachineConsole::Initialise() {
  m_.Sync();
  Registers r;
  r.SetAH(0x0F);
  m_.VideoBios(r);
  if (r.AL() != 2 && r.AL() != 3 && r.AL() != 7) {
    r = {};
    r.AX = 0x0003;
    m_.VideoBios(r);
  }
  // The BIOS cursor tells where we are; its cell's attribute becomes ours.
  const uint16_t cell = m_.Crtc.CursorAddress();
  column_ = cell % kColumns;
  row_ = (cell / kColumns) % kRows;
  TextAttribute = m_.Video[(cell * 2 + 1) & 0xFFFF] & 0x7F;
  pending_scan_ = -1;
}

void MachineConsole::ClearWindow() {
  m_.Sync();
  CheckBreak();
  uint8_t* memory = m_.Video;
  for (int i = 0; i < kColumns * kRows; ++i) {
    memory[i * 2] = 0x20;
    memory[i * 2 + 1] = TextAttribute;
  }
  column_ = row_ = 0;
  UpdateCursor();
  transcript_.clear();
}

void MachineConsole::GotoXY(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  column_ = column - 1;
  row_ = row - 1;
  UpdateCursor();
  Drawn();
}

void MachineConsole::Write(std::string_view text) {
  m_.Sync();
  CheckBreak();
  for (const char c : text) Put(static_cast<uint8_t>(c));
  UpdateCursor();
  Record(text);
  Drawn();
}

void MachineConsole::Record(std::string_view text) {
  transcript_ += text;
  if (transcript_.size() > kTranscriptLimit)
    transcript_.erase(0, transcript_.size() - kTranscriptLimit);
}

void MachineConsole::Put(uint8_t byte) {
  switch (byte) {
    case 7:
      // The bell: a short beep that does not hold the program up.
      m_.Sound.Beep(m_.Now, 800, 100'000'000);
      return;
    case 8:
      if (column_ > 0) --column_;
      return;
    case 10:
      NewLine();
      return;
    case 13:
      column_ = 0;
      return;
    default:
      break;
  }
  uint8_t* cell = m_.Video + (row_ * kColumns + column_) * 2;
  cell[0] = byte;
  cell[1] = TextAttribute;
  if (++column_ == kColumns) {
    column_ = 0;
    NewLine();
  }
}

void MachineConsole::NewLine() {
  if (row_ + 1 < kRows) {
    ++row_;
  } else {
    ScrollUp();
  }
}

void MachineConsole::ScrollUp() {
  uint8_t* memory = m_.Video;
  constexpr int kRowBytes = kColumns * 2;
  std::memmove(memory, memory + kRowBytes, kRowBytes * (kRows - 1));
  uint8_t* last = memory + kRowBytes * (kRows - 1);
  for (int i = 0; i < kColumns; ++i) {
    last[i * 2] = 0x20;
    last[i * 2 + 1] = TextAttribute;
  }
}

void MachineConsole::UpdateCursor() {
  m_.Crtc.SetCursorAddress(static_cast<uint16_t>(row_ * kColumns + column_));
}

void MachineConsole::CheckBreak() {
  Keyboard& keyboard = m_.Keys;
  if (!keyboard.BreakPending()) return;
  keyboard.ClearBreak();
  keyboard.Clear();
  pending_scan_ = -1;
  // The program ends here: a tone it had started (a bell's) must not outlive it.
  m_.Sound.SetSpeaker(m_.Now, 0);
  for (const char c : std::string_view("^C\r\n")) Put(static_cast<uint8_t>(c));
  UpdateCursor();
  Record("^C\r\n");
  m_.Exit.Halt(255);
}

bool MachineConsole::KeyPressed() {
  m_.Sync();
  return pending_scan_ >= 0 || !m_.Keys.Empty();
}

uint8_t MachineConsole::ReadKey() {
  m_.Sync();
  CheckBreak();
  if (pending_scan_ >= 0) {
    const auto scan = static_cast<uint8_t>(pending_scan_);
    pending_scan_ = -1;
    return scan;
  }
  m_.WaitForKey();
  CheckBreak();
  const uint16_t word = m_.Keys.Take().value_or(0);
  const auto character = static_cast<uint8_t>(word & 0xFF);
  if (character == 0) pending_scan_ = word >> 8;
  return character;
}

void MachineConsole::Tone(uint32_t hz) {
  m_.Sync();
  m_.Sound.SetSpeaker(m_.Now, hz);
}

void MachineConsole::ToneOff() {
  m_.Sync();
  m_.Sound.SetSpeaker(m_.Now, 0);
}

// A delay is a safe point for Ctrl-Break all through, not only at its end: a picture of
// bells is a long string of them.
void MachineConsole::Delay(uint32_t milliseconds) {
  m_.Sync();
  m_.WaitUntilOrBreak(m_.Now + static_cast<TimeNs>(milliseconds) * 1'000'000);
  CheckBreak();
}

}  // namespace pc
