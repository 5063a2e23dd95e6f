#include "host/frame_change.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>

namespace host {

namespace {

constexpr size_t kRowBytes = pc::kDisplayColumns * 2;
constexpr int kRowLines = 16;  // the VGA's cells here: CRTC 09h's 15, plus one

// How many scan lines a picture at `to` shows below where it showed at `from`: the start
// address moved by whole rows and the row scan within a row's lines (as the scroller moves
// them). Nothing for any other move.
std::optional<int> LinesMoved(uint16_t from_start, uint8_t from_scan, uint16_t to_start,
                              uint8_t to_scan) {
  const int cells = static_cast<int>(to_start) - static_cast<int>(from_start);
  if (cells % pc::kDisplayColumns != 0 || from_scan >= kRowLines || to_scan >= kRowLines)
    return std::nullopt;
  const int lines = cells / pc::kDisplayColumns * kRowLines + to_scan - from_scan;
  if (lines <= -pc::kDisplayHeight || lines >= pc::kDisplayHeight) return std::nullopt;
  return lines;
}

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
  const bool same_place =
      display.StartAddress == shown_.StartAddress && display.PresetRowScan == shown_.PresetRowScan;
  const bool same_settings =
      shown_.Valid && display.Memory != nullptr && display.CursorAddress == shown_.CursorAddress &&
      display.CursorStart == shown_.CursorStart && display.CursorEnd == shown_.CursorEnd &&
      display.BlinkEnabled == shown_.BlinkEnabled && display.LineGraphics == shown_.LineGraphics &&
      display.CharacterWidth == shown_.CharacterWidth && aspect == shown_.PictureAspect;
  const bool same_registers = same_place && same_settings;
  if (same_cells && same_registers &&
      (shown_.BlinkRows != 0 && phase.BlinkOff) == shown_.BlinkOff &&
      !phase.CursorOn == shown_.CursorOff) {
    return false;
  }
  // A move by whole scan lines keeps what the last frame showed, moved.
  const std::optional<int> moved = same_settings && !same_place
                                       ? LinesMoved(shown_.StartAddress, shown_.PresetRowScan,
                                                    display.StartAddress, display.PresetRowScan)
                                       : std::nullopt;

  uint32_t rows = 0;  // of those that differ, when only cells, phases and the place do
  CellBytes read{};
  uint32_t blink_rows = shown_.BlinkRows;
  if (!same_cells) {
    blink_rows = 0;
    if (display.Memory != nullptr) {
      std::memcpy(read.data(), display.Memory + first, before_wrap);
      std::memcpy(read.data() + before_wrap, display.Memory, count - before_wrap);
      for (size_t i = 1; i < count; i += 2) {
        if (read[i] & 0x80) blink_rows |= 1u << (i / kRowBytes);
      }
    }
  }
  const CellBytes& cells = same_cells ? shown_.Cells : read;  // the cells shown now
  constexpr int kRows = static_cast<int>(sizeof(CellBytes) / kRowBytes);
  const auto same_row = [&](int row, int then) {
    return std::memcmp(cells.data() + row * kRowBytes, shown_.Cells.data() + then * kRowBytes,
                       kRowBytes) == 0;
  };
  if (same_registers && !same_cells) {
    for (int row = 0; row < kRows; ++row) {
      if (!same_row(row, row)) rows |= 1u << row;
    }
  } else if (moved) {
    // Row r now is the last frame's row r + rows_moved, its lines `*moved` further up than
    // they were: kept where those lines were in the last frame, with the same cells; the
    // rest (the rows the move brought in) is to be drawn.
    const int rows_moved = (static_cast<int>(display.StartAddress) - shown_.StartAddress) /
                           static_cast<int>(pc::kDisplayColumns);
    for (int row = 0; row < kRows; ++row) {
      const pc::LineSpan lines = pc::RowLines(display, row);
      if (lines.First == lines.End) break;
      const int then = row + rows_moved;
      const bool kept = then >= 0 && then < kRows && lines.First + *moved >= 0 &&
                        lines.End + *moved <= pc::kDisplayHeight && same_row(row, then);
      if (!kept) rows |= 1u << row;
    }
  }
  if (!same_cells) shown_.Cells = read;
  shown_.BlinkRows = blink_rows;
  const bool blink_off = shown_.BlinkRows != 0 && phase.BlinkOff;
  if (blink_off != shown_.BlinkOff) rows |= shown_.BlinkRows;
  if (!phase.CursorOn != shown_.CursorOff) {
    // The row RenderFrame finds the cursor in, if it is on screen.
    const uint32_t distance = (display.CursorAddress - display.StartAddress) & 0x7FFFu;
    if (distance < count / 2) rows |= 1u << (distance / pc::kDisplayColumns);
  }
  changed_rows_ = same_registers || moved ? rows : kAllRows;
  scrolled_lines_ = changed_rows_ == kAllRows ? 0 : moved.value_or(0);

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
