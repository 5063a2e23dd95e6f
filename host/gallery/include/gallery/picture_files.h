#pragma once
// What the gallery writes for a picture: the whole picture at an integer scale and a
// thumbnail of its top, as PNG files; and any file of OUT written whole or not at all
// (a temporary beside it, renamed over it), so a stopped run leaves no half file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "gallery/picture_render.h"

namespace host::gallery {

// The thumbnail shows the first screen of a picture (its top 25 rows, or all of a shorter
// one), area-averaged down to at most `max_width` pixels wide, its height in proportion.
inline constexpr int kThumbRows = 25;

struct PictureFiles {
  int Width = 0, Height = 0;            // the picture's PNG
  int ThumbWidth = 0, ThumbHeight = 0;  // the thumbnail's
};

bool WritePictureFiles(const RenderedPicture& picture, int scale, int thumb_max_width,
                       const std::filesystem::path& png, const std::filesystem::path& thumb,
                       PictureFiles& out, std::string* error);

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::string* error);

// Takes away the temporaries a killed run left in `out` (none of a stopped one: it
// removes its own).
void RemoveLeftTemporaries(const std::filesystem::path& out);

}  // namespace host::gallery
