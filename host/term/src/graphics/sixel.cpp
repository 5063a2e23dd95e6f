#include "term/graphics/sixel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace host::graphics {

namespace {

constexpr int kBandHeight = 6;

void AppendNumber(std::string& out, int n) {
  char digits[12];
  int count = 0;
  unsigned v = static_cast<unsigned>(std::max(0, n));
  do digits[count++] = static_cast<char>('0' + v % 10);
  while ((v /= 10) != 0);
  while (count > 0) out += digits[--count];
}

void AppendRun(std::string& out, char sixel, int count) {
  if (count >= 4) {
    out += '!';
    AppendNumber(out, count);
    out += sixel;
  } else {
    out.append(static_cast<size_t>(count), sixel);
  }
}

void AppendCursorMove(int row, int column, std::string& out) {
  out += "\x1b[";
  AppendNumber(out, std::max(1, row));
  out += ';';
  AppendNumber(out, std::max(1, column));
  out += 'H';
}

// The first and one past the last column where the two rows differ; {0, 0} when equal.
std::pair<int, int> ChangedSpan(const uint8_t* a, const uint8_t* b, int width) {
  int first = 0, last = width;
  while (first < width && a[first] == b[first]) ++first;
  if (first == width) return {0, 0};
  while (last > first && a[last - 1] == b[last - 1]) --last;
  return {first, last};
}

}  // namespace

// Colour registers are given as #n;2;r;g;b with channels in percent, so 0, 85, 170, 255
// become 0, 33, 67, 100 and come back within 2 of what they were.
int SixelPercent(int channel) {
  return (std::clamp(channel, 0, 255) * 100 + 127) / 255;
}

void AppendSixelRect(const IndexedImage& image, const Palette& palette, int x, int y, int width,
                     int height, std::string& out) {
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(image.Width, x + width), y1 = std::min(image.Height, y + height);
  if (x0 >= x1 || y0 >= y1) return;
  const int w = x1 - x0, h = y1 - y0;

  std::array<bool, kPaletteSize> used{};
  for (int row = y0; row < y1; ++row) {
    const uint8_t* p = image.Pixels.data() + static_cast<size_t>(row) * image.Width + x0;
    for (int i = 0; i < w; ++i) used[p[i] & 15] = true;
  }
  out += "\x1bP9;1q\"1;1;";
  AppendNumber(out, w);
  out += ';';
  AppendNumber(out, h);
  for (int c = 0; c < kPaletteSize; ++c) {
    if (!used[c]) continue;
    out += '#';
    AppendNumber(out, c);
    out += ";2;";
    AppendNumber(out, SixelPercent((palette[c] >> 16) & 0xFF));
    out += ';';
    AppendNumber(out, SixelPercent((palette[c] >> 8) & 0xFF));
    out += ';';
    AppendNumber(out, SixelPercent(palette[c] & 0xFF));
  }

  // Per band: the 6-bit column masks of each colour present, and where each colour ends.
  std::vector<uint8_t> masks(static_cast<size_t>(kPaletteSize) * w, 0);
  for (int band = y0; band < y1; band += kBandHeight) {
    std::array<int, kPaletteSize> last{};  // one past the colour's last column, 0 = absent
    const int rows = std::min(kBandHeight, y1 - band);
    for (int r = 0; r < rows; ++r) {
      const uint8_t* p = image.Pixels.data() + static_cast<size_t>(band + r) * image.Width + x0;
      const uint8_t bit = static_cast<uint8_t>(1 << r);
      for (int i = 0; i < w; ++i) {
        const int c = p[i] & 15;
        masks[static_cast<size_t>(c) * w + i] |= bit;
        last[c] = std::max(last[c], i + 1);
      }
    }
    if (band != y0) out += '-';
    bool first_colour = true;
    for (int c = 0; c < kPaletteSize; ++c) {
      if (last[c] == 0) continue;
      if (!first_colour) out += '$';
      first_colour = false;
      out += '#';
      AppendNumber(out, c);
      uint8_t* m = masks.data() + static_cast<size_t>(c) * w;
      char run = static_cast<char>('?' + m[0]);
      int count = 0;
      for (int i = 0; i < last[c]; ++i) {
        const char sixel = static_cast<char>('?' + m[i]);
        if (sixel == run) {
          ++count;
        } else {
          AppendRun(out, run, count);
          run = sixel, count = 1;
        }
      }
      AppendRun(out, run, count);
      std::memset(m, 0, static_cast<size_t>(last[c]));
    }
  }
  out += "\x1b\\";
}

// Every image opens with ESC P 9;1 q and the raster attributes "1;1;<w>;<h>: aspect 1:1,
// and P2=1, so a sixel bit of 0 leaves the pixel under it as it was. Every pixel of the
// picture is drawn with its own colour (black too), so the only pixels left alone are
// those of a last band that runs past the picture's bottom: nothing below it is touched.
void AppendSixelImage(const IndexedImage& image, const Palette& palette,
                      const SixelPlacement& placement, std::string& out) {
  if (image.Width <= 0 || image.Height <= 0) return;
  AppendCursorMove(placement.Row, placement.Column, out);
  AppendSixelRect(image, palette, 0, 0, image.Width, image.Height, out);
}

// The changed pixel rows are grouped into runs of whole cell rows; each run is re-sent as
// one image that starts at the run's first cell row (cursor moved there with CSI row;col
// H) and is as tall as the run, rounded up to a multiple of 6 rows with the real rows below
// when the picture has them: some terminals fill out a short band whatever P2 says, and
// then paint only rows of the picture, with their own colours. Only at the picture's
// bottom is the last band cut short (400 and 800 rows are no multiples of 6). The cell
// height comes from the terminal's font and has nothing to do with the band height or
// the picture's 16-line text rows: the bands of an update are counted from its own top
// row. Horizontally each run starts at the cell column of its leftmost changed pixel and
// ends at its rightmost.
int AppendSixelChanges(const IndexedImage& previous, const IndexedImage& current,
                       const Palette& palette, const SixelPlacement& placement, std::string& out) {
  if (current.Width <= 0 || current.Height <= 0) return 0;
  if (previous.Width != current.Width || previous.Height != current.Height ||
      previous.Pixels.size() != current.Pixels.size() || placement.CellHeight <= 0) {
    AppendSixelImage(current, palette, placement, out);
    return 1;
  }
  const int width = current.Width, height = current.Height, cell = placement.CellHeight;
  const int cell_rows = (height + cell - 1) / cell;
  int images = 0;
  int run_start = -1, run_left = width, run_right = 0;
  for (int r = 0; r <= cell_rows; ++r) {
    // The changed columns of cell row r (none for the sentinel row past the end).
    int left = width, right = 0;
    for (int y = r * cell; r < cell_rows && y < std::min(height, (r + 1) * cell); ++y) {
      const size_t offset = static_cast<size_t>(y) * width;
      const auto [first, last] =
          ChangedSpan(previous.Pixels.data() + offset, current.Pixels.data() + offset, width);
      if (first < last) left = std::min(left, first), right = std::max(right, last);
    }
    if (left < right) {
      if (run_start < 0) run_start = r;
      run_left = std::min(run_left, left), run_right = std::max(run_right, right);
      continue;
    }
    if (run_start < 0) continue;
    const int top = run_start * cell, needed = std::min(height, r * cell) - top;
    const int rows = std::min(height - top, (needed + kBandHeight - 1) / kBandHeight * kBandHeight);
    const int x0 =
        placement.CellWidth > 0 ? run_left / placement.CellWidth * placement.CellWidth : 0;
    const int column = placement.CellWidth > 0 ? x0 / placement.CellWidth : 0;
    AppendCursorMove(placement.Row + run_start, placement.Column + column, out);
    AppendSixelRect(current, palette, x0, top, run_right - x0, rows, out);
    ++images;
    run_start = -1, run_left = width, run_right = 0;
  }
  return images;
}

}  // namespace host::graphics
