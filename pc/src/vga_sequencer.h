#pragma once
// The VGA's sequencer, index at 3C4h and data at 3C5h. Of its registers only the clocking
// mode changes the picture here: bit 0 set makes characters 8 dots wide (640 pixels a
// line) instead of 9 (720).
//
//   00h reset   01h clocking mode   02h map mask   03h character map select   04h memory mode
#include <array>
#include <cstdint>

namespace pc {

class VgaSequencer {
 public:
  static constexpr uint8_t kClockingMode = 0x01;
  static constexpr uint8_t kEightDotClock = 0x01;  // clocking mode bit 0

  VgaSequencer() { ResetForTextMode(); }

  // Mode 3 as the BIOS leaves it: running, 9-dot characters, planes 0 and 1, font 0.
  void ResetForTextMode();

  void WriteIndex(uint8_t value) { index_ = value; }
  void WriteData(uint8_t value) {
    if (index_ < registers_.size()) registers_[index_] = value;
  }
  uint8_t ReadIndex() const { return index_; }
  uint8_t ReadData() const { return index_ < registers_.size() ? registers_[index_] : 0xFF; }

  uint8_t Register(uint8_t index) const { return registers_.at(index); }
  int CharacterWidth() const { return registers_[kClockingMode] & kEightDotClock ? 8 : 9; }

 private:
  std::array<uint8_t, 5> registers_{};
  uint8_t index_ = 0;
};

}  // namespace pc
