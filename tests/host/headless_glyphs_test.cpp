// The letters vuriduz-headless's pictures show: every byte the ANSI terminal draws as a
// glyph, viewed from a file, against the two VGA fonts as FreeType draws them here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "headless/headless_run.h"
#include "pc/vga_display.h"
#include "shell/program.h"
#include "tests/host/png_read.h"
#include "tests/support/reference_glyphs.h"
#include "tests/support/scratch_drive.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The bytes the terminal acts on instead of drawing: BEL to CR, the end-of-file mark and
// ESC.
bool IsControl(int byte) {
  return (byte >= 0x07 && byte <= 0x0D) || byte == 0x1A || byte == 0x1B;
}

constexpr int kPerRow = 32;

// Each drawn byte on its own cell: 32 to a line, a blank after each, a blank line after
// each line. `cells` gets the byte at each cell (-1: nothing drawn there).
std::string GlyphPicture(std::vector<int>& cells) {
  cells.assign(80 * 25, -1);
  std::string picture;
  int placed = 0;
  for (int byte = 0; byte < 256; ++byte) {
    if (IsControl(byte)) continue;
    cells[placed / kPerRow * 2 * 80 + placed % kPerRow * 2] = byte;
    picture += static_cast<char>(byte);
    picture += ' ';
    if (++placed % kPerRow == 0) picture += "\r\n\r\n";
  }
  return picture + "\r\n";
}

TEST(HeadlessGlyphs, EveryDrawnByteIsTheFontsGlyphInBothWidths) {
  const vuriduz::testing::ScratchDrive drive("vuriduz-glyphs-");
  std::vector<int> cells;
  drive.Write("GLYPHS.ANS", GlyphPicture(cells));
  for (const int dots : {8, 9}) {
    const vuriduz::testing::ReferenceGlyphs font = vuriduz::testing::LoadReferenceGlyphs(dots);
    const fs::path image = drive.Path("glyphs.png");
    HeadlessOptions options;
    std::string error;
    // Frame 100 is well into the viewing.
    ASSERT_TRUE(ParseHeadlessArgs({"--dots", std::to_string(dots), "--limit", "5", "--image",
                                   "100:" + image.string(), "--", "GLYPHS.ANS"},
                                  options, &error))
        << error;
    options.Root = drive.Root();
    options.Cwd = drive.Root();
    std::ostringstream out, errors;
    EXPECT_NE(RunHeadless(options, vuriduz::RunProgram, out, errors), 2) << errors.str();
    std::ifstream in(image, std::ios::binary);
    const DecodedPng got =
        DecodePng({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    ASSERT_EQ(got.Width, 80 * dots);
    ASSERT_EQ(got.Height, 400);

    // The terminal's default colours, light grey on black; cells nothing was drawn on
    // are blank.
    const uint32_t fg = pc::PaletteRgb(7), bg = pc::PaletteRgb(0);
    for (int cell = 0; cell < 80 * 25; ++cell) {
      const int byte = cells[cell];
      const int left = cell % 80 * dots, top = cell / 80 * 16;
      bool same = true;
      for (int line = 0; line < 16; ++line) {
        for (int dot = 0; dot < dots; ++dot) {
          const bool lit = byte >= 0 && font.Lit[byte][line][dot];
          same = same && got.Pixels[(top + line) * got.Width + left + dot] == (lit ? fg : bg);
        }
      }
      EXPECT_TRUE(same) << dots << " dots: row " << cell / 80 << ", column " << cell % 80
                        << ", byte " << std::hex << byte;
    }
  }
}

}  // namespace
}  // namespace host
