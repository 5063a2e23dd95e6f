#pragma once
// Constant data built into the program from the files in data/ and from Debian's
// console font. Each array's size is fixed by what it holds.
#include <cstddef>
#include <cstdint>

namespace vuriduz::data {

// 80 x 43 cells (character, attribute), built from background_image.txt.
extern const uint8_t kBackgroundImage[];
extern const size_t kBackgroundImageSize;  // 6880

// The carried RAD module, zero-padded to 8720 bytes.
extern const uint8_t kCarriedModule[];
extern const size_t kCarriedModuleSize;  // 8720

// 256 glyphs of 16 rows, one byte a row (bit 7 = leftmost dot), in CP437 order.
extern const uint8_t kVgaFont[256 * 16];
// The Unicode character that shows each CP437 byte (00h maps to a blank).
extern const char32_t kCp437Unicode[256];

}  // namespace vuriduz::data
