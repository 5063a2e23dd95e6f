/*
 * Puts the gallery's files on disk. WritePictureFiles turns a rendered picture into a 16-colour
 * PNG at the chosen scale and a thumbnail of its top, and both go through WriteFileAtomically,
 * which works by way of a temporary beside the target. RemoveLeftTemporaries deletes such
 * temporaries when an earlier run left them; it cannot tell them from those in use, so it must run
 * before any writing starts.
 */
#include "gallery/picture_files.h"

#include <algorithm>
#include <vector>

#include "host/monitor.h"
#include "host/png_image.h"
#include "host/whole_file.h"
#include "pc/vga_display.h"

namespace host::gallery {

namespace fs = std::filesystem;

namespace {

constexpr int kColours = 16;

// The picture as indices into the VGA's 16 colours (every pixel the rasteriser draws is
// one of them), repeated `scale` times each way: a byte a pixel, a quarter of the
// picture's own pixels however large the scale.
std::vector<uint8_t> Indices(const RenderedPicture& p, int scale, const uint32_t* palette) {
  // Widened before multiplying, so the sizes below are computed in size_t rather than int.
  const size_t width = static_cast<size_t>(p.Width) * scale;
  std::vector<uint8_t> out(width * p.Height * scale);
  uint8_t last = 0;
  for (int y = 0; y < p.Height; ++y) {
    uint8_t* row = out.data() + static_cast<size_t>(y) * scale * width;
    for (int x = 0; x < p.Width; ++x) {
      const uint32_t colour = p.Pixels[static_cast<size_t>(y) * p.Width + x];
      // Neighbouring pixels mostly share a colour, so the palette is searched only when it
      // changes. Starting from index 0 is sound because the first pixel is compared with it too.
      if (palette[last] != colour) {
        const uint32_t* found = std::find(palette, palette + kColours, colour);
        if (found == palette + kColours) return {};  // not a picture of the rasteriser's
        last = static_cast<uint8_t>(found - palette);
      }
      std::fill_n(row + static_cast<size_t>(x) * scale, scale, last);
    }
    // Only the first of the `scale` equal rows is built; the others are copies. At scale 3,
    // picture row 2 fills output row 6, which is copied to 7 and 8.
    for (int k = 1; k < scale; ++k) std::copy_n(row, width, row + k * width);
  }
  return out;
}

bool WritePng(const fs::path& path, const std::vector<uint8_t>& png, std::string* error) {
  // Empty bytes mean the encoder failed; it was given the same `error`, so none is set here.
  if (png.empty()) return false;
  return WriteFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), error);
}

}  // namespace

bool WriteFileAtomically(const fs::path& path, std::string_view bytes, std::string* error) {
  std::error_code ec;
  // Tested by `ec`, not by the result, which is false also when the directory already exists.
  fs::create_directories(path.parent_path(), ec);
  if (ec) {
    *error = "cannot make " + path.parent_path().string() + ": " + ec.message();
    return false;
  }
  return WriteFileWhole(path, bytes, TemporaryBeside(path), error);
}

void RemoveLeftTemporaries(const fs::path& out) {
  std::error_code ec;
  // If OUT cannot be opened or the walk fails midway, the sweep just ends: leftovers do not stop a
  // run.
  fs::recursive_directory_iterator it(out, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // "NAME.tmp-PID-SERIAL", as TemporaryBeside makes them.
    const std::string name = it->path().filename().string();
    // The last match counts, since a picture's own name may contain ".tmp-".
    const size_t tmp = name.rfind(".tmp-");
    if (tmp == std::string::npos) continue;
    // Only a temporary of what the gallery writes: a user's own file is left alone.
    const std::string_view made = std::string_view(name).substr(0, tmp);
    if (!made.ends_with(".png") && made != "index.json" && made != "index.js" &&
        made != "index.html")
      continue;
    const std::string rest = name.substr(tmp + 5);
    const size_t dash = rest.find('-');
    const auto digits = [](std::string_view s) {
      return !s.empty() &&
             std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // In "a.png.tmp-4711-2" the rest is "4711-2" and both halves are digits. A missing half or a
    // second dash leaves the file alone.
    if (dash == std::string::npos || !digits(std::string_view(rest).substr(0, dash)) ||
        !digits(std::string_view(rest).substr(dash + 1)))
      continue;
    // Kept apart from `ec`, so a file that cannot be removed does not end the walk.
    std::error_code rec;
    if (it->is_regular_file(rec)) fs::remove(it->path(), rec);
  }
}

bool WritePictureFiles(const RenderedPicture& picture, int scale, int thumb_max_width,
                       const fs::path& png, const fs::path& thumb, PictureFiles& out,
                       std::string* error) {
  out.Width = picture.Width * scale;
  out.Height = picture.Height * scale;
  uint32_t palette[kColours];
  for (int i = 0; i < kColours; ++i) palette[i] = pc::PaletteRgb(i);
  const std::vector<uint8_t> indices = Indices(picture, scale, palette);
  // A picture without pixels gives an empty result too, so the division by its width below never
  // meets zero.
  if (indices.empty()) {
    *error = "a colour that is none of the VGA's";
    return false;
  }
  if (!WritePng(png,
                EncodeIndexedPng(indices.data(), out.Width, out.Height, out.Width, palette,
                                 kColours, false, error),
                error))
    return false;
  const int top = std::min(picture.Height, kThumbRows * 16);
  out.ThumbWidth = std::min(thumb_max_width, picture.Width);
  // Keeps the proportions, rounded to the nearest pixel: 720 by 400 at 240 wide gives (96000 +
  // 360) / 720 = 133. A very wide, low picture would round to 0, hence the minimum of 1. The
  // unscaled pixels are used, so the scale does not alter the thumbnail.
  out.ThumbHeight = std::max(1, (top * out.ThumbWidth + picture.Width / 2) / picture.Width);
  std::vector<uint32_t> small(static_cast<size_t>(out.ThumbWidth) * out.ThumbHeight);
  ResampleArea(picture.Pixels.data(), picture.Width, top, picture.Width, small.data(),
               out.ThumbWidth, out.ThumbHeight, out.ThumbWidth);
  return WritePng(thumb,
                  EncodePng(small.data(), out.ThumbWidth, out.ThumbHeight, out.ThumbWidth, error),
                  error);
}

}  // namespace host::gallery
