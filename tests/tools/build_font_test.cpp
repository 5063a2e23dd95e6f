// The build's font step refuses a font that is not the VGA's cell: one line on stderr,
// status 2, and no table written, so the build stops there.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/scratch_drive.h"

namespace {

const std::string kFonts = "/usr/share/fonts/pc/";

TEST(BuildFont, AFontThatIsNotTheCellStopsTheBuildInOneLine) {
  const vuriduz::testing::ScratchDrive drive("vuriduz-font-");
  const std::string table = drive.Path("vga_font.cpp").string();
  const struct {
    const char* Name;
    std::string Eight, Nine, Table, Says;
  } cases[] = {
      {"8 x 14 cells", kFonts + "Px_IBM_EGA8.ttf", kFonts + "Px_IBM_VGA9.ttf", table,
       "Px_IBM_EGA8.ttf: ascender and descender do not make a cell of 16 whole rows"},
      {"8 dots for 9", kFonts + "Px_IBM_VGA8.ttf", kFonts + "Px_IBM_VGA8.ttf", table,
       "Px_IBM_VGA8.ttf: byte 00h (U+0020) is not 9 pixels wide"},
      {"no font", drive.Path("none.ttf").string(), kFonts + "Px_IBM_VGA9.ttf", table,
       "cannot read " + drive.Path("none.ttf").string()},
      {"not a font", drive.Write("text.ttf", "not a font").string(), kFonts + "Px_IBM_VGA9.ttf",
       table, "cannot read " + drive.Path("text.ttf").string()},
      {"no place for the table", kFonts + "Px_IBM_VGA8.ttf", kFonts + "Px_IBM_VGA9.ttf",
       drive.Path("none/vga_font.cpp").string(),
       "cannot write " + drive.Path("none/vga_font.cpp").string()},
  };
  for (const auto& c : cases) {
    const std::string err = drive.Path("err").string();
    EXPECT_EQ(
        vuriduz::testing::RunToExit(
            {VURIDUZ_BINARY_DIR "/tools/build_font", c.Eight, c.Nine, c.Table}, "/dev/null", err),
        2)
        << c.Name;
    const std::string said = drive.Read("err");
    EXPECT_EQ(said.find('\n'), said.size() - 1) << c.Name << ": " << said;
    EXPECT_NE(said.find(c.Says), std::string::npos) << c.Name << ": " << said;
    EXPECT_EQ(drive.Read("vga_font.cpp"), "") << c.Name;
  }
}

}  // namespace
