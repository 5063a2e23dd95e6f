#pragma once
// Sixel images of the VGA picture: 16 colour registers, bands of 6 pixel rows, runs of
// equal sixels compressed, and updates that re-send only the cell rows that changed. An
// image is drawn from the cursor's cell, so it starts on a cell boundary; the cursor's
// place afterwards is the terminal's, so the caller moves it, and the picture must fit the
// terminal's largest sixel image (TerminalReplies::SixelMaxSize).
#include <string>

#include "term/graphics/indexed_image.h"

namespace host::graphics {

struct SixelPlacement {
  int Row = 1, Column = 1;            // cell of the picture's top-left corner, 1-based
  int CellWidth = 0, CellHeight = 0;  // the terminal's cell in pixels; 0 when unknown
};

// The percentage (0..100) a register gets for an 8-bit channel.
int SixelPercent(int channel);

// One DCS image of the rectangle x, y, width, height of `image`, drawn at the cursor.
// The rectangle is clipped to the image; an empty one appends nothing.
void AppendSixelRect(const IndexedImage& image, const Palette& palette, int x, int y, int width,
                     int height, std::string& out);

// The cursor move and the whole picture.
void AppendSixelImage(const IndexedImage& image, const Palette& palette,
                      const SixelPlacement& placement, std::string& out);

// What differs between `previous` and `current`, as above; returns the number of images
// appended. A different size or an unknown cell height sends the whole picture.
int AppendSixelChanges(const IndexedImage& previous, const IndexedImage& current,
                       const Palette& palette, const SixelPlacement& placement, std::string& out);

}  // namespace host::graphics
