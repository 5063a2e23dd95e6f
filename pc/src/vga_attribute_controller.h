#pragma once
// The VGA's attribute controller, as text mode uses it here. One port takes index and
// data in turn (3C0h): a flip-flop decides which a write is, and a read of the input
// status (3DAh) sets it back to the index, which is how every program starts talking to
// it. 3C0h reads back the index, 3C1h the register the index selects.
//
//   index (3C0h)   bits 0-4 register, bit 5 palette address source (set for normal display)
//   00h-0Fh        palette: the DAC colour of each attribute colour
//   10h            mode control: bit 2 line graphics (C0h-DFh continue into the 9th dot),
//                  bit 3 blink (attribute bit 7 blinks; clear: bright backgrounds, iCE)
//   11h-14h        overscan, colour plane enable, pixel panning, colour select
//
// The picture follows the mode control register; the palette stays the default one
// (vga_display.h), and a clear bit 5 does not blank the screen.
#include <array>
#include <cstdint>

namespace pc {

class VgaAttributeController {
 public:
  static constexpr uint8_t kModeControl = 0x10;
  static constexpr uint8_t kLineGraphicsEnable = 0x04, kBlinkEnable = 0x08;  // mode control
  static constexpr uint8_t kIndexMask = 0x1F, kPaletteAddressSource = 0x20;

  VgaAttributeController() { ResetForTextMode(); }

  // Mode 3 as the BIOS leaves it: the default palette, blink and line graphics on, the
  // flip-flop at the index and the palette address source set.
  void ResetForTextMode();

  // A write to 3C0h: the index or the data, by the flip-flop, which then turns over.
  void Write(uint8_t value);
  // A read of the input status sets the flip-flop to the index.
  void ResetFlipFlop() { data_next_ = false; }
  uint8_t ReadIndex() const { return index_; }  // 3C0h
  uint8_t ReadData() const;                     // 3C1h: FFh for an index past 14h

  uint8_t Register(uint8_t index) const { return registers_.at(index); }
  bool BlinkEnabled() const { return registers_[kModeControl] & kBlinkEnable; }
  bool LineGraphicsEnabled() const { return registers_[kModeControl] & kLineGraphicsEnable; }

 private:
  std::array<uint8_t, 0x15> registers_{};
  uint8_t index_ = kPaletteAddressSource;
  bool data_next_ = false;  // the flip-flop: the next write to 3C0h is data
};

}  // namespace pc
