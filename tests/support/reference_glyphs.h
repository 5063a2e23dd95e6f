#pragma once
// The VGA's glyphs as fonts-pc's TrueType files have them, drawn here with FreeType's
// one-bit renderer and placed by the font's own ascender, for tests to hold the machine's
// character generator to. A 9-dot font keeps all nine of its columns.
#include <array>
#include <cstdint>

namespace vuriduz::testing {

struct ReferenceGlyphs {
  int Width = 0;  // 8 or 9 dots
  // Per CP437 byte (through the front-ends' table) and row, whether each dot is lit.
  std::array<std::array<std::array<bool, 9>, 16>, 256> Lit{};
};

// Px_IBM_VGA8.ttf for `dots` 8, Px_IBM_VGA9.ttf for 9. Throws std::runtime_error when a
// font cannot be read or a byte has no glyph.
ReferenceGlyphs LoadReferenceGlyphs(int dots);

}  // namespace vuriduz::testing
