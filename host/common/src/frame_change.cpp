#include "host/frame_change.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace host {

namespace {

constexpr size_t kRowBytes = pc::kDisplayColumns * 2;

}  // namespace

bool FrameChange::Changed(const pc::DisplayState& display, Aspect aspect) {
  // Every frame of a still window comes here: the cells are compared in place, and copied
  // (and searched for blinking attributes) only when they changed.
  // A frame touches at most 26 rows (a preset row scan above 0 adds one), from the start
  // address on, wrapping at 64 KiB.
  const size_t first = (display.StartAddress * 2u) & 0xFFFF;  // the start wraps as the cells do
  const size_t count = shown_.Cells.size();
  const size_t before_wrap = std::min(count, 0x10000 - first);
  const bool same_cells =
      shown_.Valid && display.Memory != nullptr &&
      std::memcmp(shown_.Cells.data(), display.Memory + first, before_wrap) == 0 &&
      std::memcmp(shown_.Cells.data() + before_wrap, display.Memory, count - before_wrap) == 0;
  const pc::BlinkPhase phase = pc::BlinkPhaseOf(display);
  const bool same_registers =
      shown_.Valid && display.Memory != nullptr && display.StartAddress == shown_.StartAddress &&
      display.PresetRowScan == shown_.PresetRowScan &&
      display.CursorAddress == shown_.CursorAddress && display.CursorStart == shown_.CursorStart &&
      display.CursorEnd == shown_.CursorEnd && display.BlinkEnabled == shown_.BlinkEnabled &&
      display.LineGraphics == shown_.LineGraphics &&
      display.CharacterWidth == shown_.CharacterWidth && aspect == shown_.PictureAspect;
  if (same_cells && same_registers &&
      (shown_.BlinkRows != 0 && phase.BlinkOff) == shown_.BlinkOff &&
      !phase.CursorOn == shown_.CursorOff) {
    return false;
  }

  uint32_t rows = 0;  // of those that differ, when only cells and phases do
  if (!same_cells) {
    CellBytes cells{};
    uint32_t blink_rows = 0;
    if (display.Memory != nullptr) {
      std::memcpy(cells.data(), display.Memory + first, before_wrap);
      std::memcpy(cells.data() + before_wrap, display.Memory, count - before_wrap);
      for (size_t i = 1; i < count; i += 2) {
        if (cells[i] & 0x80) blink_rows |= 1u << (i / kRowBytes);
      }
    }
    for (size_t row = 0; row * kRowBytes < count; ++row) {
      if (std::memcmp(cells.data() + row * kRowBytes, shown_.Cells.data() + row * kRowBytes,
                      kRowBytes) != 0) {
        rows |= 1u << row;
      }
    }
    shown_.Cells = cells;
    shown_.BlinkRows = blink_rows;
  }
  const bool blink_off = shown_.BlinkRows != 0 && phase.BlinkOff;
  if (blink_off != shown_.BlinkOff) rows |= shown_.BlinkRows;
  if (!phase.CursorOn != shown_.CursorOff) {
    // The row RenderFrame finds the cursor in, if it is on screen.
    const uint32_t distance = (display.CursorAddress - display.StartAddress) & 0x7FFFu;
    if (distance < count / 2) rows |= 1u << (distance / pc::kDisplayColumns);
  }
  changed_rows_ = same_registers ? rows : kAllRows;

  shown_.Valid = true;
  shown_.StartAddress = display.StartAddress;
  shown_.PresetRowScan = display.PresetRowScan;
  shown_.CursorAddress = display.CursorAddress;
  shown_.CursorStart = display.CursorStart;
  shown_.CursorEnd = display.CursorEnd;
  shown_.BlinkOff = blink_off;
  shown_.CursorOff = !phase.CursorOn;
  shown_.BlinkEnabled = display.BlinkEnabled;
  shown_.LineGraphics = display.LineGraphics;
  shown_.CharacterWidth = display.CharacterWidth;
  shown_.PictureAspect = aspect;
  return true;
}

}  // namespace host
