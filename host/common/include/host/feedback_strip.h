#pragma once
// A key's feedback as a front-end draws it over the picture: a line of the VGA's own
// letters, white on blue, with a cell of blue either side. Drawn apart from video memory,
// so it never reaches the program, a screenshot or a recording.
#include <cstdint>
#include <string_view>
#include <vector>

namespace host {

struct FeedbackStrip {
  int Width = 0, Height = 0;     // pixels: 9 a cell, 16 lines
  std::vector<uint32_t> Pixels;  // 0x00RRGGBB, row-major, packed
};

// `text` (CP437 bytes past 7Fh; at most 78 of them are drawn); empty text draws nothing.
FeedbackStrip DrawFeedback(std::string_view text);

}  // namespace host
