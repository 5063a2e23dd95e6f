#include "tests/support/reference_glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <stdexcept>
#include <string>

#include "host/cp437.h"

namespace vuriduz::testing {

namespace {

constexpr char kFontDirectory[] = "/usr/share/fonts/pc/";

struct FreeTypeDone {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

}  // namespace

ReferenceGlyphs LoadReferenceGlyphs(int dots) {
  const std::string path =
      std::string(kFontDirectory) + (dots == 8 ? "Px_IBM_VGA8.ttf" : "Px_IBM_VGA9.ttf");
  FT_Library raw_library = nullptr;
  if (FT_Init_FreeType(&raw_library) != 0) throw std::runtime_error("FreeType does not start");
  const std::unique_ptr<FT_LibraryRec_, FreeTypeDone> library(raw_library);
  FT_Face raw_face = nullptr;
  if (FT_New_Face(library.get(), path.c_str(), 0, &raw_face) != 0)
    throw std::runtime_error("cannot read " + path);
  const std::unique_ptr<FT_FaceRec_, FreeTypeDone> face(raw_face);
  if (FT_Set_Pixel_Sizes(face.get(), 0, 16) != 0) throw std::runtime_error(path + ": no 16 px");

  ReferenceGlyphs glyphs;
  glyphs.Width = dots;
  // The cell's first row is the line the ascender reaches.
  const int ascender = static_cast<int>(face->size->metrics.ascender / 64);
  for (int byte = 0; byte < 256; ++byte) {
    const FT_UInt index =
        FT_Get_Char_Index(face.get(), host::Cp437ToUnicode(static_cast<uint8_t>(byte)));
    if (index == 0 || FT_Load_Glyph(face.get(), index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
      throw std::runtime_error(path + ": no glyph for byte " + std::to_string(byte));
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    for (unsigned y = 0; y < bitmap.rows; ++y) {
      for (unsigned x = 0; x < bitmap.width; ++x) {
        const int row = ascender - slot->bitmap_top + static_cast<int>(y);
        const int column = slot->bitmap_left + static_cast<int>(x);
        const unsigned char packed = bitmap.buffer[y * bitmap.pitch + x / 8];
        if (!((packed << (x % 8)) & 0x80)) continue;
        // A lit dot outside the cell is the font's fault, which the build refuses.
        if (row < 0 || row >= 16 || column < 0 || column >= dots)
          throw std::runtime_error(path + ": byte " + std::to_string(byte) + " leaves its cell");
        glyphs.Lit[byte][row][column] = true;
      }
    }
  }
  return glyphs;
}

}  // namespace vuriduz::testing
