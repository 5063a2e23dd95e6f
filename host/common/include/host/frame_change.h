#pragma once
// Whether a frame shows anything other than the picture a front-end last drew: the cells
// it shows, the registers, the blink phases, the VGA's settings (blinking, line graphics,
// 8 or 9 dots) and the monitor's aspect. The picture front-ends (the window, the page)
// draw a frame only when it does.
#include <array>
#include <cstdint>

#include "host/monitor.h"
#include "pc/vga_display.h"

namespace host {

class FrameChange {
 public:
  // True when `display` shows something else than the last frame this said true for, or
  // when nothing has been drawn yet; that frame is then the one drawn. `aspect` is the
  // monitor's, for a front-end that draws it.
  bool Changed(const pc::DisplayState& display, Aspect aspect = Aspect::kSquare);
  // The drawn picture is gone (a lost texture, a new window): the next frame is drawn.
  void Forget() { shown_.Valid = false; }

 private:
  struct Shown {
    bool Valid = false;
    uint16_t StartAddress = 0;
    uint8_t PresetRowScan = 0;
    uint16_t CursorAddress = 0;
    uint8_t CursorStart = 0, CursorEnd = 0;
    bool BlinkOff = false, CursorOff = false;
    bool AnyBlink = false;  // an attribute among the cells has bit 7 set
    bool BlinkEnabled = true, LineGraphics = true;
    uint8_t CharacterWidth = 9;
    Aspect PictureAspect = Aspect::kSquare;
    std::array<uint8_t, 26 * pc::kDisplayColumns * 2> Cells{};
  } shown_;
};

}  // namespace host
