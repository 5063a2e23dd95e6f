#pragma once
// The console the program's runtime gives it: the current text attribute and its colour
// operations, a window over rows 1-25, a write position, string output, keys, tone and
// delay, and Ctrl-Break, which it acts on at its next key read or write.
#include <cstdint>
#include <string_view>

namespace pc {

class Machine;

class Console {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  explicit Console(Machine& machine) : machine_(machine) {}

  // Start-up: keeps a text mode (any other mode becomes mode 3), the window covers the
  // whole screen, and the attribute is taken from the cell under the cursor, blink off.
  void Initialise();

  // TextAttribute: bits 0-3 foreground, 4-6 background, 7 blink.
  uint8_t TextAttribute = 0x07;
  // A value above 15 also sets the blink bit; up to 15 clears it.
  void SetForeground(uint8_t colour);
  void SetBackground(uint8_t colour);
  void LowIntensity() { TextAttribute &= 0xF7; }
  void HighIntensity() { TextAttribute |= 0x08; }

  // Rows 1-25 become blanks in TextAttribute; the write position goes to the top-left.
  void ClearWindow();
  // 1-based column and row; a position outside the window is ignored.
  void GotoXY(int column, int row);
  int WhereX() const { return column_ + 1; }
  int WhereY() const { return row_ + 1; }
  // Bytes 7, 8, 10 and 13 act as bell, backspace, line feed and carriage return; the
  // window scrolls up when a line feed or wrap passes its last row.
  void Write(std::string_view text);
  void WriteLine(std::string_view text);

  bool KeyPressed();
  // The key's character, or 0 and then its scan code on the next call.
  uint8_t ReadKey();

  void Tone(uint32_t hz);
  void ToneOff();
  void Delay(uint32_t milliseconds);

 private:
  void CheckBreak();
  void Put(uint8_t byte);
  void NewLine();
  void ScrollUp();
  void UpdateCursor();

  Machine& machine_;
  int column_ = 0;  // 0-based write position
  int row_ = 0;
  int pending_scan_ = -1;  // the second half of an extended key
};

}  // namespace pc
