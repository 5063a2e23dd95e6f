#include "vga_crtc.h"

#include <cstddef>
#include <stdexcept>

namespace pc {

void VgaCrtc::ResetForTextMode() {
  registers_.fill(0);
  // The mode-3 timing values a BIOS programs; only 08h and 0Ah-0Fh change the picture here.
  static constexpr uint8_t kMode3[0x19] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                           0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                           0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
  for (size_t i = 0; i < registers_.size(); ++i) registers_[i] = kMode3[i];
  // The cursor as the BIOS leaves it after a mode set: lines 6 and 7 of the cell.
  SetCursorShape(0x0607);
  attribute_.ResetForTextMode();
  sequencer_.ResetForTextMode();
}

void VgaCrtc::SetOverride(const VgaOverride& settings) {
  if (settings.CharacterWidth && *settings.CharacterWidth != 8 && *settings.CharacterWidth != 9) {
    throw std::invalid_argument("character width is 8 or 9 dots");
  }
  override_ = settings;
}

void VgaCrtc::WriteData(uint8_t value) {
  if (index_ < registers_.size()) registers_[index_] = value;
}

DisplayState VgaCrtc::DisplayOf(const uint8_t* memory, int64_t frame) const {
  DisplayState s;
  s.Memory = memory;
  s.StartAddress =
      static_cast<uint16_t>(registers_[kStartAddressHigh] << 8 | registers_[kStartAddressLow]);
  s.PresetRowScan = registers_[kPresetRowScan] & 0x1F;
  s.CursorAddress = CursorAddress();
  s.CursorStart = registers_[kCursorStart];
  s.CursorEnd = registers_[kCursorEnd];
  s.Frame = frame;
  s.BlinkEnabled = override_.BlinkEnabled.value_or(attribute_.BlinkEnabled());
  s.LineGraphics = attribute_.LineGraphicsEnabled();
  s.CharacterWidth =
      static_cast<uint8_t>(override_.CharacterWidth.value_or(sequencer_.CharacterWidth()));
  return s;
}

TimeNs VgaCrtc::StatusReadTime(TimeNs now) const {
  const bool same_bit = InRetrace(now, retrace_length_) == last_retrace_bit_;
  if (same_bit && last_status_read_ >= 0 &&
      NextRetraceEdge(last_status_read_, retrace_length_) > now) {
    return NextRetraceEdge(now, retrace_length_);
  }
  return now;
}

uint8_t VgaCrtc::ReadInputStatus(TimeNs at) {
  last_retrace_bit_ = InRetrace(at, retrace_length_);
  last_status_read_ = at;
  return last_retrace_bit_ ? kStatusInRetrace : 0x00;
}

bool VgaCrtc::InRetrace(TimeNs t, TimeNs length) {
  const int64_t next = FrameAt(t) + 1;
  return t >= FrameStart(next) - length;
}

TimeNs VgaCrtc::NextRetraceEdge(TimeNs t, TimeNs length) {
  const int64_t next = FrameAt(t) + 1;
  const TimeNs retrace_begins = FrameStart(next) - length;
  return t < retrace_begins ? retrace_begins : FrameStart(next);
}

}  // namespace pc
