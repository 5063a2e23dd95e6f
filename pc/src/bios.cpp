#include "bios.h"

#include "port_bus.h"
#include "timer.h"
#include "vga_crtc.h"

namespace pc {

namespace {
constexpr int kTextColumns = 80;
}  // namespace

void Bios::SetMode(uint8_t mode) {
  video_mode_ = mode & 0x7F;
  crtc_.ResetForTextMode();
  if (!(mode & 0x80)) {
    for (size_t i = 0; i < video_.size(); i += 2) {
      video_[i] = 0x20;
      video_[i + 1] = 0x07;
    }
  }
}

void Bios::VideoService(Registers& r) {
  switch (r.AH()) {
    case 0x00:
      SetMode(r.AL());
      break;
    case 0x01:
      crtc_.SetCursorShape(r.CX);
      break;
    case 0x02: {
      const int row = r.DX >> 8, column = r.DX & 0xFF;
      crtc_.SetCursorAddress(static_cast<uint16_t>(row * kTextColumns + column));
      break;
    }
    case 0x03: {
      const uint16_t cell = crtc_.CursorAddress();
      r.DX = static_cast<uint16_t>((cell / kTextColumns) << 8 | (cell % kTextColumns));
      r.CX = crtc_.CursorShape();
      break;
    }
    case 0x0F:
      r.AX = static_cast<uint16_t>(kTextColumns << 8 | video_mode_);
      r.BX &= 0x00FF;
      break;
    default:
      break;
  }
}

void Bios::TimerTick() {
  ++ticks_;
  // Straight to the controller: the BIOS's own EOI is no write of the program's.
  pic_.Write(port::kPicCommand, InterruptController::kNonSpecificEoi);
}

}  // namespace pc
