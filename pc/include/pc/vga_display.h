#pragma once
// The VGA picture in 80 x 25 colour text mode: what the CRT controller makes of video
// memory in one frame, as pixels for a window and as text for a terminal.
#include <array>
#include <cstdint>
#include <optional>

namespace pc {

inline constexpr int kDisplayWidth = 720,
                     kDisplayHeight = 400;  // 80 cells x 9 dots, 25 rows x 16 lines
inline constexpr int kDisplayColumns = 80, kDisplayRows = 25;

// The CRTC registers as they were taken up at the end of a vertical retrace, with the
// attribute controller's and the sequencer's settings of that moment.
struct DisplayState {
  const uint8_t* Memory =
      nullptr;  // 65,536 bytes of colour text memory (cell = char byte, attribute byte)
  uint16_t StartAddress =
      0;  // CRTC 0Ch/0Dh, in cells (byte offset = 2*StartAddress, wraps at 64 KiB)
  uint8_t PresetRowScan = 0;               // CRTC 08h bits 0-4: first scan line of the top row
  uint16_t CursorAddress = 0;              // CRTC 0Eh/0Fh, in cells
  uint8_t CursorStart = 6, CursorEnd = 7;  // CRTC 0Ah/0Bh; 0Ah bit 5 set = cursor off
  int64_t Frame = 0;                       // frame number, for the blink phases
  // Attribute mode control bit 3: attribute bit 7 blinks; off, it brightens the background.
  bool BlinkEnabled = true;
  bool LineGraphics = true;    // mode control bit 2: C0h-DFh fill the 9th dot
  uint8_t CharacterWidth = 9;  // sequencer clocking mode bit 0: 8 dots, else 9
};

// The user's VGA settings, over the registers: unset follows what the program wrote.
struct VgaOverride {
  std::optional<bool> BlinkEnabled;   // false: attribute bit 7 is a bright background (iCE)
  std::optional<int> CharacterWidth;  // 8 or 9 dots
  friend bool operator==(const VgaOverride&, const VgaOverride&) = default;
};

// The picture's width: 720 pixels of 9-dot characters, 640 of 8-dot ones.
constexpr int DisplayWidth(const DisplayState& s) {
  return kDisplayColumns * (s.CharacterWidth == 8 ? 8 : 9);
}

// What blinks in a frame. Blinking characters (attribute bit 7, while blinking is
// enabled) show their foreground for 16 frames and their background for the next 16;
// the cursor is drawn for 8 frames and left out for 8, and never while CRTC 0Ah bit 5
// turns it off. With blinking off no character blinks; the cursor still does.
struct BlinkPhase {
  bool BlinkOff = false;  // blinking characters show only their background
  bool CursorOn = false;  // the cursor is drawn
};
constexpr BlinkPhase BlinkPhaseOf(const DisplayState& s) {
  // Frame >> n floors, so the phases keep their period before frame 0 too.
  return {.BlinkOff = s.BlinkEnabled && ((s.Frame >> 4) & 1) != 0,
          .CursorOn = !(s.CursorStart & 0x20) && ((s.Frame >> 3) & 1) == 0};
}

// 0x00RRGGBB of the 16 default colours (colour is taken modulo 16).
uint32_t PaletteRgb(int colour);

// What a cell of `attribute` shows in a frame, as colour numbers: the background is bits
// 4-6, or 4-7 with blinking off (iCE); the foreground is bits 0-3, or the background in
// the off phase of a blinking character.
struct CellColours {
  uint8_t Foreground, Background;
};
constexpr CellColours CellColoursOf(uint8_t attribute, bool blink_enabled, BlinkPhase phase) {
  const auto background = static_cast<uint8_t>(attribute >> 4 & (blink_enabled ? 7 : 15));
  const bool hidden = blink_enabled && (attribute & 0x80) && phase.BlinkOff;
  return {hidden ? background : static_cast<uint8_t>(attribute & 15), background};
}
constexpr CellColours CellColoursOf(uint8_t attribute, const DisplayState& s) {
  return CellColoursOf(attribute, s.BlinkEnabled, BlinkPhaseOf(s));
}

// DisplayWidth(s) x kDisplayHeight pixels, 0x00RRGGBB, row-major, each row `stride`
// pixels after the one above it (at least DisplayWidth(s)); an 8-dot picture leaves the
// rest of a 720-pixel row as it was. A state without memory draws a black screen.
void RenderFrame(const DisplayState& s, uint32_t* pixels, int stride = kDisplayWidth);

// The scan lines [First, End) that text row `row` takes in the frame, row 0 at the top:
// 16, the first fewer or more with a preset row scan, the last cut off at line 400;
// rows below the frame take none (First == End).
struct LineSpan {
  int First = 0, End = 0;
};
LineSpan RowLines(const DisplayState& s, int row);
// Row `row` alone, as RenderFrame draws it, into `pixels` that begin at the row's first
// line, RowLines(s, row).First. Nothing for a row outside the frame.
void RenderRow(const DisplayState& s, int row, uint32_t* pixels, int stride = kDisplayWidth);

// Cells of those 25 rows, for the terminal front-end: low byte char, high byte attribute.
std::array<std::array<uint16_t, kDisplayColumns>, kDisplayRows> ScreenCells(const DisplayState& s);

}  // namespace pc
