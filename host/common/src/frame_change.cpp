#include "host/frame_change.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace host {

bool FrameChange::Changed(const pc::DisplayState& display, Aspect aspect) {
  // Every frame of a still window comes here: the cells are compared in place, and copied
  // (and searched for blinking attributes) only when they changed.
  // A frame touches at most 26 rows (a preset row scan above 0 adds one), from the start
  // address on, wrapping at 64 KiB.
  const size_t first = display.StartAddress * 2u;
  const size_t count = shown_.Cells.size();
  const size_t before_wrap = std::min(count, 0x10000 - first);
  const bool same_cells =
      shown_.Valid && display.Memory != nullptr &&
      std::memcmp(shown_.Cells.data(), display.Memory + first, before_wrap) == 0 &&
      std::memcmp(shown_.Cells.data() + before_wrap, display.Memory, count - before_wrap) == 0;
  bool any_blink = same_cells && shown_.AnyBlink;
  if (!same_cells) {
    any_blink = false;
    if (display.Memory != nullptr) {
      for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = display.Memory[(first + i) & 0xFFFF];
        if ((i & 1) && (byte & 0x80)) any_blink = true;
      }
    }
  }
  const pc::BlinkPhase phase = pc::BlinkPhaseOf(display);
  const bool blink_off = any_blink && phase.BlinkOff;
  const bool changed =
      !same_cells || display.StartAddress != shown_.StartAddress ||
      display.PresetRowScan != shown_.PresetRowScan ||
      display.CursorAddress != shown_.CursorAddress || display.CursorStart != shown_.CursorStart ||
      display.CursorEnd != shown_.CursorEnd || blink_off != shown_.BlinkOff ||
      !phase.CursorOn != shown_.CursorOff || display.BlinkEnabled != shown_.BlinkEnabled ||
      display.LineGraphics != shown_.LineGraphics ||
      display.CharacterWidth != shown_.CharacterWidth || aspect != shown_.PictureAspect;
  if (!changed) return false;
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
  shown_.AnyBlink = any_blink;
  if (!same_cells) {
    if (display.Memory != nullptr) {
      std::memcpy(shown_.Cells.data(), display.Memory + first, before_wrap);
      std::memcpy(shown_.Cells.data() + before_wrap, display.Memory, count - before_wrap);
    } else {
      shown_.Cells.fill(0);
    }
  }
  return true;
}

}  // namespace host
