#pragma once
// The VGA's text rasteriser one pixel at a time, written from its rules rather than from
// RenderFrame's tables: slow, and plain to check by reading. (Tests include pc/src for
// the font.)
#include <cstdint>
#include <vector>

#include "pc/vga_display.h"
#include "vga_font.h"

namespace pc::testing {

class ReferenceRaster {
 public:
  explicit ReferenceRaster(const DisplayState& s) : s_(s) {
    // The row scan counter, line by line: it starts at the preset, counts up through 31
    // and back to 0, and a row ends when it reaches the cell's last line, 15.
    int row = 0, scan = s.PresetRowScan & 31;
    for (int y = 0; y < kDisplayHeight; ++y) {
      lines_.push_back({row, scan});
      if (scan == 15) {
        ++row;
        scan = 0;
      } else {
        scan = (scan + 1) % 32;
      }
    }
  }

  uint32_t Pixel(int x, int y) const {
    const int dots = s_.CharacterWidth == 8 ? 8 : 9;
    const int column = x / dots, dot = x % dots;
    const auto [row, scan] = lines_[y];
    const uint32_t cell = s_.StartAddress + row * 80u + column;
    const uint8_t ch = s_.Memory[(2 * cell) % 0x10000];
    const uint8_t attr = s_.Memory[(2 * cell) % 0x10000 + 1];

    const uint8_t* const font = dots == 8 ? kVgaFont8 : kVgaFont9;
    const uint8_t glyph = scan < 16 ? font[ch * 16 + scan] : 0;
    bool lit;
    if (dot < 8) {
      lit = (glyph >> (7 - dot)) & 1;
    } else {
      lit = s_.LineGraphics && ch >= 0xC0 && ch <= 0xDF && (glyph & 1);
    }

    int fg = attr % 16, bg = attr / 16;
    if (s_.BlinkEnabled) {
      bg %= 8;
      if (attr >= 0x80 && Odd(FloorDiv(s_.Frame, 16))) fg = bg;
    }
    const bool cursor_shown = !(s_.CursorStart & 0x20) && !Odd(FloorDiv(s_.Frame, 8));
    const bool cursor_here = ((cell - s_.CursorAddress) % 0x8000) == 0 &&
                             scan >= (s_.CursorStart & 31) && scan <= (s_.CursorEnd & 31);
    if (cursor_shown && cursor_here) return PaletteRgb(attr % 16);
    return PaletteRgb(lit ? fg : bg);
  }

 private:
  static int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
  static bool Odd(int64_t v) { return v % 2 != 0; }

  struct Line {
    int Row, Scan;
  };
  const DisplayState& s_;
  std::vector<Line> lines_;
};

}  // namespace pc::testing
