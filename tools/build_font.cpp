// build_font FONT8.ttf FONT9.ttf FONT.cpp
//
// Writes the VGA's glyphs for the machine's character generator as C++ arrays: the
// 8-dot set from FONT8.ttf and the set with the 9-dot alternates from FONT9.ttf, 16 rows
// of 8 dots each, in CP437 order. The fonts are outlines of whole pixels (one em is 16
// rows), so FreeType renders them at 16 pixels with no grey; each byte takes the glyph
// of the character the front-ends' CP437 table shows it as.
//
// A 9-dot font is nine pixels wide. Its ninth column is not kept: the attribute
// controller makes the ninth dot itself (the line-graphics rule), and the display tests
// hold the font's ninth column to that.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/cp437.h"

namespace {

constexpr int kGlyphs = 256;
constexpr int kRows = 16;  // the cell's height, one em
constexpr int kKeptColumns = 8;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "build_font: %s\n", message.c_str());
  std::exit(2);
}

std::string ByteName(int byte, char32_t c) {
  char name[40];
  std::snprintf(name, sizeof name, "byte %02Xh (U+%04X)", byte, static_cast<unsigned>(c));
  return name;
}

// The rows of one font's glyphs, 16 a byte, bit 7 the leftmost dot.
std::vector<uint8_t> Rasterise(FT_Library library, const char* path, int width) {
  FT_Face face = nullptr;
  if (FT_New_Face(library, path, 0, &face) != 0) Fail(std::string("cannot read ") + path);
  const std::string where = path;
  if (!FT_IS_SCALABLE(face)) Fail(where + ": not an outline font");
  if (FT_Set_Pixel_Sizes(face, 0, kRows) != 0) Fail(where + ": cannot be set to 16 pixels");

  // The cell's top row is the ascender, its bottom the descender: they must span exactly
  // one em, in whole pixels, or the rows would land between the cell's.
  const long em = face->units_per_EM;
  const long ascent_units = static_cast<long>(face->ascender) * kRows;
  const long span_units = static_cast<long>(face->ascender - face->descender) * kRows;
  if (em <= 0 || ascent_units % em != 0 || span_units != em * kRows)
    Fail(where + ": ascender and descender do not make a cell of 16 whole rows");
  const int ascent = static_cast<int>(ascent_units / em);

  std::vector<uint8_t> rows(kGlyphs * kRows, 0);
  for (int byte = 0; byte < kGlyphs; ++byte) {
    const char32_t c = host::Cp437ToUnicode(static_cast<uint8_t>(byte));
    const FT_UInt index = FT_Get_Char_Index(face, c);
    if (index == 0) Fail(where + ": no glyph for " + ByteName(byte, c));
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER) != 0)
      Fail(where + ": cannot render " + ByteName(byte, c));
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (slot->advance.x != width * 64)
      Fail(where + ": " + ByteName(byte, c) + " is not " + std::to_string(width) + " pixels wide");
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.num_grays != 256)
      Fail(where + ": " + ByteName(byte, c) + " was not rendered in 256 greys");
    const int left = slot->bitmap_left;
    const int top = ascent - slot->bitmap_top;
    const int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
    if (w > 0 && h > 0 && (left < 0 || top < 0 || left + w > width || top + h > kRows))
      Fail(where + ": " + ByteName(byte, c) + " reaches outside its cell");
    for (int y = 0; y < h; ++y) {
      const unsigned char* line = bitmap.buffer + static_cast<long>(y) * bitmap.pitch;
      for (int x = 0; x < w; ++x) {
        if (line[x] != 0 && line[x] != 255)
          Fail(where + ": " + ByteName(byte, c) + " has a grey pixel");
        const int column = left + x;
        if (line[x] == 255 && column < kKeptColumns)
          rows[byte * kRows + top + y] |= static_cast<uint8_t>(0x80 >> column);
      }
    }
  }
  FT_Done_Face(face);
  return rows;
}

void WriteTable(std::ostringstream& out, const char* name, const std::vector<uint8_t>& rows) {
  out << "extern const uint8_t " << name << "[256 * 16] = {\n";
  for (int byte = 0; byte < kGlyphs; ++byte) {
    out << "   ";
    for (int row = 0; row < kRows; ++row) {
      char hex[8];
      std::snprintf(hex, sizeof hex, " 0x%02X,", rows[byte * kRows + row]);
      out << hex;
    }
    char note[16];
    std::snprintf(note, sizeof note, "  // %02Xh\n", byte);
    out << note;
  }
  out << "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: build_font FONT8.ttf FONT9.ttf FONT.cpp\n");
    return 2;
  }
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) Fail("cannot start FreeType");
  const std::vector<uint8_t> eight = Rasterise(library, argv[1], 8);
  const std::vector<uint8_t> nine = Rasterise(library, argv[2], 9);
  FT_Done_FreeType(library);

  std::ostringstream out;
  out << "// Generated by tools/build_font.cpp from " << argv[1] << " and " << argv[2]
      << ".\n#include \"vga_font.h\"\n\nnamespace pc {\n\n";
  WriteTable(out, "kVgaFont8", eight);
  WriteTable(out, "kVgaFont9", nine);
  out << "}  // namespace pc\n";
  std::ofstream file(argv[3], std::ios::binary);
  file << out.str();
  if (!file.flush()) Fail(std::string("cannot write ") + argv[3]);
  return 0;
}
