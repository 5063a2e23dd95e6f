#include "pc/vga_display.h"

#include <algorithm>

#include "vga_font.h"

namespace pc {
namespace {

constexpr int kMaxScanLine = 15;      // CRTC 09h: 16-line cells
constexpr int kScanCounterMask = 31;  // the row scan counter and its registers are 5 bits
constexpr uint32_t kMemoryMask = 0xFFFF;

// 6-bit DAC levels of the 16 default colours (as the attribute controller's default
// palette selects them), red, green, blue.
constexpr uint8_t kDacLevels[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

constexpr uint32_t DacToRgb(const uint8_t (&level)[3]) {
  auto eight = [](uint8_t v) { return static_cast<uint32_t>(v * 255 / 63); };
  return eight(level[0]) << 16 | eight(level[1]) << 8 | eight(level[2]);
}

using CellDots = uint16_t[256][kScanCounterMask + 1];

struct Tables {
  // Per character and scan-counter value, the cell's 9 dots (bit 8 = leftmost; an 8-dot
  // cell shows bits 8-1). The counter can run past the glyph's 16 lines (preset row scan
  // above the last line); the character generator has nothing there, so those lines are
  // background. 8-dot cells take the 8-dot glyphs; 9-dot cells the set with the 9-dot
  // alternates, whose 9th dot is background, or with line graphics enabled continues the
  // 8th for C0h-DFh, so that box lines join up.
  CellDots EightDots = {}, NineDots = {}, LineGraphicsDots = {};
  uint32_t Rgb[16] = {};
};

const Tables& GetTables() {
  static const Tables tables = [] {
    Tables t;
    for (int ch = 0; ch < 256; ++ch) {
      const bool extend = ch >= 0xC0 && ch <= 0xDF;
      for (int line = 0; line <= kMaxScanLine; ++line) {
        t.EightDots[ch][line] = static_cast<uint16_t>(kVgaFont8[ch * 16 + line] << 1);
        const uint8_t bits = kVgaFont9[ch * 16 + line];
        t.NineDots[ch][line] = static_cast<uint16_t>(bits << 1);
        t.LineGraphicsDots[ch][line] = static_cast<uint16_t>(bits << 1 | (extend ? bits & 1 : 0));
      }
    }
    for (int c = 0; c < 16; ++c) t.Rgb[c] = DacToRgb(kDacLevels[c]);
    return t;
  }();
  return tables;
}

// Byte offset of a cell: cell addresses count words and wrap with the 64 KiB of memory.
inline uint32_t CellOffset(uint32_t cell) {
  return (2 * cell) & kMemoryMask;
}

}  // namespace

uint32_t PaletteRgb(int colour) {
  return GetTables().Rgb[colour & 15];
}

namespace {

// Scan lines of a row whose first line is `scan`: the row ends when the scan counter
// reaches the last line; a preset above it makes the counter wrap through 31 and 0
// first, so that row is that much taller.
constexpr int RowHeight(int scan) {
  return ((kMaxScanLine - scan) & kScanCounterMask) + 1;
}

// Every row (`only` < 0), or only row `only` into `pixels` that begin at its first line.
template <int kDots>
void RenderRows(const DisplayState& s, const CellDots& font, uint32_t* pixels, int stride,
                int only) {
  const Tables& t = GetTables();
  const BlinkPhase phase = BlinkPhaseOf(s);
  // As on the VGA, a start line below the end line shows no cursor at all.
  const int cursorFirst = s.CursorStart & kScanCounterMask;
  const int cursorLast = s.CursorEnd & kScanCounterMask;
  // Bits 5-6 of CRTC 08h pan by bytes, which text mode does not use here.
  int scan = s.PresetRowScan & kScanCounterMask;

  struct Cell {
    const uint16_t* Dots;
    uint32_t Fg, Bg, CursorFg;
  };
  Cell cells[kDisplayColumns];
  int y = 0;
  int top = 0;  // the line `pixels` begins at
  // Each row takes at least one scan line, so this ends within 400 rows.
  for (uint32_t rowCell = s.StartAddress, row = 0; y < kDisplayHeight;
       rowCell += kDisplayColumns, ++row) {
    if (only >= 0) {
      if (static_cast<int>(row) > only) return;
      if (static_cast<int>(row) < only) {
        y += RowHeight(scan);
        scan = 0;
        continue;
      }
      top = y;
    }
    for (int c = 0; c < kDisplayColumns; ++c) {
      const uint32_t at = CellOffset(rowCell + c);
      const uint8_t ch = s.Memory[at];
      const uint8_t attr = s.Memory[at + 1];  // at is even, so at + 1 is inside the 64 KiB
      const CellColours colours = CellColoursOf(attr, s.BlinkEnabled, phase);
      Cell& cell = cells[c];
      cell.Dots = font[ch];
      cell.Bg = t.Rgb[colours.Background];
      cell.Fg = t.Rgb[colours.Foreground];
      cell.CursorFg = t.Rgb[attr & 15];
    }
    // The cursor is found by cell address; the 32 K cells of memory repeat every 64 KiB.
    int cursorColumn = -1;
    if (phase.CursorOn) {
      const uint32_t distance = (s.CursorAddress - rowCell) & (kMemoryMask >> 1);
      if (distance < kDisplayColumns) cursorColumn = static_cast<int>(distance);
    }

    for (;;) {
      uint32_t* const line = pixels + (y - top) * stride;
      uint32_t* out = line;
      for (int c = 0; c < kDisplayColumns; ++c, out += kDots) {
        const Cell& cell = cells[c];
        const uint32_t dots = cell.Dots[scan];
        const uint32_t bg = cell.Bg;
        const uint32_t fg = cell.Fg;
        for (int d = 0; d < kDots; ++d) out[d] = (dots >> (8 - d)) & 1 ? fg : bg;
      }
      if (cursorColumn >= 0 && scan >= cursorFirst && scan <= cursorLast) {
        // The cursor covers the whole width of its cell, in the unblinked foreground.
        std::fill_n(line + cursorColumn * kDots, kDots, cells[cursorColumn].CursorFg);
      }
      const bool lastLine = scan == kMaxScanLine;
      scan = lastLine ? 0 : (scan + 1) & kScanCounterMask;
      if (++y == kDisplayHeight || lastLine) break;
    }
  }
}

}  // namespace

void RenderFrame(const DisplayState& s, uint32_t* pixels, int stride) {
  const Tables& t = GetTables();
  const int width = DisplayWidth(s);
  stride = std::max(stride, width);
  if (s.Memory == nullptr) {
    for (int y = 0; y < kDisplayHeight; ++y) std::fill_n(pixels + y * stride, width, t.Rgb[0]);
    return;
  }
  // An 8-dot character has no ninth dot for line graphics to fill.
  if (width == kDisplayColumns * 8) {
    RenderRows<8>(s, t.EightDots, pixels, stride, -1);
  } else {
    RenderRows<9>(s, s.LineGraphics ? t.LineGraphicsDots : t.NineDots, pixels, stride, -1);
  }
}

LineSpan RowLines(const DisplayState& s, int row) {
  int y = 0;
  int scan = s.PresetRowScan & kScanCounterMask;
  for (int r = 0; r < row && y < kDisplayHeight; ++r) {
    y += RowHeight(scan);
    scan = 0;
  }
  const int first = std::min(y, kDisplayHeight);
  return {first, std::min(first + RowHeight(scan), kDisplayHeight)};
}

void RenderRow(const DisplayState& s, int row, uint32_t* pixels, int stride) {
  const Tables& t = GetTables();
  const int width = DisplayWidth(s);
  stride = std::max(stride, width);
  const LineSpan lines = RowLines(s, row);
  if (row < 0 || lines.First == lines.End) return;
  if (s.Memory == nullptr) {
    for (int y = 0; y < lines.End - lines.First; ++y)
      std::fill_n(pixels + y * stride, width, t.Rgb[0]);
    return;
  }
  if (width == kDisplayColumns * 8) {
    RenderRows<8>(s, t.EightDots, pixels, stride, row);
  } else {
    RenderRows<9>(s, s.LineGraphics ? t.LineGraphicsDots : t.NineDots, pixels, stride, row);
  }
}

std::array<std::array<uint16_t, kDisplayColumns>, kDisplayRows> ScreenCells(const DisplayState& s) {
  std::array<std::array<uint16_t, kDisplayColumns>, kDisplayRows> cells{};
  if (s.Memory == nullptr) return cells;
  for (int row = 0; row < kDisplayRows; ++row) {
    for (int c = 0; c < kDisplayColumns; ++c) {
      const uint32_t at = CellOffset(s.StartAddress + row * kDisplayColumns + c);
      cells[row][c] = static_cast<uint16_t>(s.Memory[at] | s.Memory[at + 1] << 8);
    }
  }
  return cells;
}

}  // namespace pc
