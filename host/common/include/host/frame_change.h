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

  // What may look different in the frame Changed last said true for: bit r for the r-th
  // text row from the top. Every row but where only cells, blink phases and the picture's
  // place changed: then the rows whose cells changed, those with blinking attributes when
  // the blink phase turned, and the cursor's when the cursor's did — of the last frame
  // moved by ScrolledLines(), where the move left it: the rows the move brought in are
  // among them.
  static constexpr uint32_t kAllRows = ~0u;
  uint32_t ChangedRows() const { return changed_rows_; }
  // How many scan lines the picture moved up (down when negative) since the last frame:
  // with ChangedRows() not kAllRows, the new frame's line y is what the last one showed at
  // line y + ScrolledLines(), except in the rows ChangedRows() names. 0 when it stood.
  int ScrolledLines() const { return scrolled_lines_; }

 private:
  using CellBytes = std::array<uint8_t, 26 * pc::kDisplayColumns * 2>;
  struct Shown {
    bool Valid = false;
    uint16_t StartAddress = 0;
    uint8_t PresetRowScan = 0;
    uint16_t CursorAddress = 0;
    uint8_t CursorStart = 0, CursorEnd = 0;
    bool BlinkOff = false, CursorOff = false;
    uint32_t BlinkRows = 0;  // the rows with an attribute whose bit 7 is set
    bool BlinkEnabled = true, LineGraphics = true;
    uint8_t CharacterWidth = 9;
    Aspect PictureAspect = Aspect::kSquare;
    CellBytes Cells{};
  } shown_;
  uint32_t changed_rows_ = kAllRows;
  int scrolled_lines_ = 0;
};

}  // namespace host
