#include "host/feedback_strip.h"

#include <algorithm>
#include <array>

#include "pc/vga_display.h"

namespace host {

FeedbackStrip DrawFeedback(std::string_view text) {
  FeedbackStrip strip;
  if (text.empty()) return strip;
  constexpr size_t kMostCells = pc::kDisplayColumns;
  const size_t cells = std::min(text.size() + 2, kMostCells);
  // One text row of its own, rendered as the machine's rasteriser renders any.
  std::array<uint8_t, 65536> memory{};
  for (size_t i = 0; i < kMostCells; ++i) {
    const bool inside = i >= 1 && i + 1 < cells;
    memory[i * 2] = inside ? static_cast<uint8_t>(text[i - 1]) : ' ';
    memory[i * 2 + 1] = 0x1F;
  }
  pc::DisplayState row;
  row.Memory = memory.data();
  row.CursorStart = 0x20;  // no cursor
  row.BlinkEnabled = false;
  row.CharacterWidth = 9;
  std::vector<uint32_t> line(static_cast<size_t>(pc::kDisplayWidth) * 16);
  pc::RenderRow(row, 0, line.data());
  strip.Width = static_cast<int>(cells) * 9;
  strip.Height = 16;
  strip.Pixels.resize(static_cast<size_t>(strip.Width) * strip.Height);
  for (int y = 0; y < strip.Height; ++y) {
    std::copy_n(line.begin() + static_cast<std::ptrdiff_t>(y) * pc::kDisplayWidth, strip.Width,
                strip.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * strip.Width);
  }
  return strip;
}

}  // namespace host
