#pragma once
// The VGA's character generator: 256 glyphs of 16 rows, one byte a row (bit 7 = leftmost
// dot), in CP437 order. The IBM VGA ROM's 8 x 16 set draws 8-dot characters; for 9-dot
// characters the BIOS puts in its alternates, some twenty glyphs redrawn for the wider
// cell. Both are built from Debian's fonts-pc. The ninth dot is no part of a glyph: the
// attribute controller adds it.
#include <cstdint>

namespace pc {

extern const uint8_t kVgaFont8[256 * 16];
extern const uint8_t kVgaFont9[256 * 16];

}  // namespace pc
