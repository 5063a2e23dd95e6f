#include "vga_attribute_controller.h"

#include <algorithm>

namespace pc {

void VgaAttributeController::ResetForTextMode() {
  // Palette 00h-0Fh (colour 6 picks the DAC's brown), mode control 0Ch, no overscan,
  // all planes, the 9-dot panning of 8, colour select 0.
  static constexpr uint8_t kMode3[0x15] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14,
                                           0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D,
                                           0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};
  std::copy(std::begin(kMode3), std::end(kMode3), registers_.begin());
  index_ = kPaletteAddressSource;
  data_next_ = false;
}

void VgaAttributeController::Write(uint8_t value) {
  if (!data_next_) {
    index_ = value & (kIndexMask | kPaletteAddressSource);
  } else if (const uint8_t reg = index_ & kIndexMask; reg < registers_.size()) {
    registers_[reg] = value;
  }
  data_next_ = !data_next_;
}

uint8_t VgaAttributeController::ReadData() const {
  const uint8_t reg = index_ & kIndexMask;
  return reg < registers_.size() ? registers_[reg] : 0xFF;
}

}  // namespace pc
