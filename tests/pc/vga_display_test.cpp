#include "pc/vga_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "host/screen_text.h"
#include "tests/support/reference_glyphs.h"
#include "tests/support/reference_raster.h"
#include "vga_font.h"

namespace pc {
namespace {

using host::ScreenText;

// 64 KiB of text memory, blank (char 00h, black on black) unless a test writes to it.
struct Screen {
  std::vector<uint8_t> Memory = std::vector<uint8_t>(0x10000, 0);
  DisplayState State;
  std::vector<uint32_t> Pixels = std::vector<uint32_t>(kDisplayWidth * kDisplayHeight, 0xDEADBEEF);

  Screen() {
    State.Memory = Memory.data();
    State.CursorStart = 0x20;  // cursor off unless a test wants it
  }
  // Cell index counted from memory offset 0 (not from the start address).
  void Put(uint32_t cell, uint8_t ch, uint8_t attr) {
    Memory[(2 * cell) & 0xFFFF] = ch;
    Memory[((2 * cell) & 0xFFFF) + 1] = attr;
  }
  void Render() { RenderFrame(State, Pixels.data()); }
  uint32_t At(int x, int y) const { return Pixels[y * kDisplayWidth + x]; }
  // One scan line of one cell on screen, as 9 colours.
  std::vector<uint32_t> CellLine(int column, int y) const {
    return {Pixels.begin() + y * kDisplayWidth + column * 9,
            Pixels.begin() + y * kDisplayWidth + column * 9 + 9};
  }
};

// The 9 colours a glyph line should show, dot 9 as given.
std::vector<uint32_t> Expected(uint8_t bits, bool ninth, uint32_t fg, uint32_t bg) {
  std::vector<uint32_t> dots;
  for (int d = 7; d >= 0; --d) dots.push_back((bits >> d) & 1 ? fg : bg);
  dots.push_back(ninth ? fg : bg);
  return dots;
}

TEST(VgaFont, GlyphsAreInCp437Order) {
  for (const uint8_t* font : {kVgaFont8, kVgaFont9}) {
    for (int line = 0; line < 16; ++line) {
      EXPECT_EQ(font[0x00 * 16 + line], 0x00) << line;  // blank
      EXPECT_EQ(font[0xDB * 16 + line], 0xFF) << line;  // full block
      EXPECT_EQ(font[0xDD * 16 + line], 0xF0) << line;  // left half
    }
    // Lower and upper half blocks.
    EXPECT_EQ(font[0xDC * 16 + 0], 0x00);
    EXPECT_EQ(font[0xDC * 16 + 15], 0xFF);
    EXPECT_EQ(font[0xDF * 16 + 0], 0xFF);
    EXPECT_EQ(font[0xDF * 16 + 15], 0x00);
    EXPECT_EQ(font[0xC4 * 16 + 7], 0xFF);  // horizontal line
    EXPECT_NE(font['A' * 16 + 7], 0x00);
  }
}

// Every byte in each mode as the fonts themselves draw it: 8-dot cells the 8-dot font,
// 9-dot cells the font of 9-dot alternates with its ninth column, which with line
// graphics off is background for every byte.
TEST(VgaFont, EveryByteIsTheFontsGlyphInEachMode) {
  const struct {
    const char* Name;
    int Dots;
    bool LineGraphics;
  } cases[] = {{"8 dots", 8, true}, {"9 dots", 9, true}, {"9 dots, no line graphics", 9, false}};
  for (const auto& c : cases) {
    const vuriduz::testing::ReferenceGlyphs font = vuriduz::testing::LoadReferenceGlyphs(c.Dots);
    Screen s;
    s.State.CharacterWidth = static_cast<uint8_t>(c.Dots);
    s.State.LineGraphics = c.LineGraphics;
    // 32 bytes on every other column of every other row: each cell has blank neighbours.
    for (int ch = 0; ch < 256; ++ch)
      s.Put(ch / 32 * 160 + ch % 32 * 2, static_cast<uint8_t>(ch), 0x1E);
    s.Render();
    for (int ch = 0; ch < 256; ++ch) {
      const int left = ch % 32 * 2 * c.Dots, top = ch / 32 * 32;
      int wrong = 0;
      for (int line = 0; line < 16; ++line) {
        for (int dot = 0; dot < c.Dots; ++dot) {
          const bool lit = font.Lit[ch][line][dot] && (dot < 8 || c.LineGraphics);
          wrong += s.At(left + dot, top + line) != PaletteRgb(lit ? 14 : 1);
        }
      }
      EXPECT_EQ(wrong, 0) << c.Name << ": byte " << std::hex << ch;
    }
  }
}

TEST(VgaDisplay, PaletteIsTheDefaultSixteen) {
  const uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(PaletteRgb(c), expected[c]) << c;
}

TEST(VgaDisplay, DrawsGlyphInForegroundOnBackground) {
  Screen s;
  s.Put(80 * 3 + 10, 'A', 0x1E);  // yellow on blue
  s.Render();
  for (int line = 0; line < 16; ++line) {
    EXPECT_EQ(s.CellLine(10, 48 + line),
              Expected(kVgaFont9['A' * 16 + line], false, PaletteRgb(14), PaletteRgb(1)))
        << line;
  }
  EXPECT_EQ(s.At(0, 0), PaletteRgb(0));
  EXPECT_EQ(s.At(719, 399), PaletteRgb(0));
}

// Dot 9 repeats dot 8 only for the line graphics C0h-DFh.
TEST(VgaDisplay, NinthDotRepeatsEighthOnlyForLineGraphics) {
  struct Case {
    uint8_t Ch;
    bool Extends;
  };
  for (const Case& c :
       {Case{0xC4, true}, Case{0xC0, true}, Case{0xDF, true}, Case{0xDB, true}, Case{0xBF, false},
        Case{0xB0, false}, Case{0xB2, false}, Case{0xE0, false}}) {
    Screen s;
    s.Put(0, c.Ch, 0x4F);
    s.Render();
    for (int line = 0; line < 16; ++line) {
      const uint8_t bits = kVgaFont9[c.Ch * 16 + line];
      EXPECT_EQ(s.CellLine(0, line),
                Expected(bits, c.Extends && (bits & 1), PaletteRgb(15), PaletteRgb(4)))
          << std::hex << int{c.Ch} << " line " << std::dec << line;
    }
  }
}

TEST(VgaDisplay, BlinkPhaseHalvesThirtyTwoAndSixteenFrames) {
  struct Case {
    int64_t Frame;
    uint8_t CursorStart;
    bool BlinkOff, CursorOn;
  };
  for (const Case& c : {
           Case{0, 6, false, true},
           Case{7, 6, false, true},
           Case{8, 6, false, false},
           Case{15, 6, false, false},
           Case{16, 6, true, true},
           Case{24, 6, true, false},
           Case{31, 6, true, false},
           Case{32, 6, false, true},
           Case{-1, 6, true, false},
           Case{-9, 6, true, true},
           Case{-17, 6, false, false},
           Case{-33, 6, true, false},
           Case{0, 0x20 | 6, false, false},
           Case{16, 0x26, true, false},
       }) {
    DisplayState state;
    state.Frame = c.Frame;
    state.CursorStart = c.CursorStart;
    const BlinkPhase phase = BlinkPhaseOf(state);
    EXPECT_EQ(phase.BlinkOff, c.BlinkOff) << c.Frame << " " << int{c.CursorStart};
    EXPECT_EQ(phase.CursorOn, c.CursorOn) << c.Frame << " " << int{c.CursorStart};
  }
}

TEST(VgaDisplay, BlinkingCharacterShowsForSixteenFramesThenBackground) {
  struct Case {
    int64_t Frame;
    bool On;
  };
  for (const Case& c : {Case{0, true}, Case{15, true}, Case{16, false}, Case{31, false},
                        Case{32, true}, Case{-1, false}, Case{-17, true}}) {
    Screen s;
    s.Put(0, 0xDB, 0x9E);  // blinking yellow on blue
    s.Put(1, 0xDB, 0x1E);  // same, not blinking
    s.Put(2, ' ', 0xF0);   // blink bit set: background is colour 7, not 15
    s.State.Frame = c.Frame;
    s.Render();
    EXPECT_EQ(s.At(4, 8), PaletteRgb(c.On ? 14 : 1)) << c.Frame;
    EXPECT_EQ(s.At(8, 8), PaletteRgb(c.On ? 14 : 1)) << c.Frame;  // 9th dot of DBh too
    EXPECT_EQ(s.At(9 + 4, 8), PaletteRgb(14)) << c.Frame;
    EXPECT_EQ(s.At(18 + 4, 8), PaletteRgb(7)) << c.Frame;
  }
}

// A column of dots down the screen's left edge: what each scan line should show.
std::vector<uint32_t> LeftColumn(const Screen& s) {
  std::vector<uint32_t> dots;
  for (int y = 0; y < kDisplayHeight; ++y) dots.push_back(s.At(1, y));
  return dots;
}

TEST(VgaDisplay, PresetRowScanShiftsByLines) {
  // Every row's first cell is 'A' in a colour of its own, so the column at x=1 tells the
  // row and the glyph line of each scan line.
  struct Case {
    uint8_t Preset;
    int FirstLine;   // glyph line of scan line 0
    int BlankLines;  // lines of the top row's background before its glyph starts
  };
  for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{9, 9, 0}, Case{15, 15, 0},
                        Case{0x23, 3, 0},  // bits 5-6 are not the row scan
                        Case{16, 0, 16}, Case{20, 0, 12}, Case{31, 0, 1}}) {
    Screen s;
    for (int row = 0; row < 27; ++row)
      s.Put(row * 80, 'A', static_cast<uint8_t>(row % 7 + 1) << 4 | 15);
    s.State.PresetRowScan = c.Preset;
    s.Render();

    std::vector<uint32_t> expected;
    int row = 0, line = c.FirstLine;
    for (int b = 0; b < c.BlankLines; ++b) expected.push_back(PaletteRgb(row % 7 + 1));
    while (expected.size() < kDisplayHeight) {
      const bool dot = kVgaFont9['A' * 16 + line] & 0x40;
      expected.push_back(dot ? PaletteRgb(15) : PaletteRgb(row % 7 + 1));
      if (++line == 16) line = 0, ++row;
    }
    EXPECT_EQ(LeftColumn(s), expected) << int{c.Preset};
  }
}

TEST(VgaDisplay, PresetRowScanBringsInTheTwentySixthRow) {
  Screen s;
  s.Put(25 * 80 + 79, 0xDB, 0x0C);
  s.State.PresetRowScan = 1;
  s.Render();
  EXPECT_EQ(s.At(719, 399), PaletteRgb(12));
  EXPECT_EQ(s.At(719, 398), PaletteRgb(0));
  s.State.PresetRowScan = 0;
  s.Render();
  EXPECT_EQ(s.At(719, 399), PaletteRgb(0));
}

TEST(VgaDisplay, StartAddressAndWrapAt64KiB) {
  struct Case {
    uint16_t Start;
    uint32_t Cell;  // memory cell shown at row 0, column 16
  };
  for (const Case& c : {Case{0, 16}, Case{100, 116}, Case{0x7FF0, 0}, Case{0xFFF0, 0}}) {
    Screen s;
    s.Put(c.Cell, 0xDB, 0x0A);
    s.State.StartAddress = c.Start;
    s.Render();
    EXPECT_EQ(s.At(16 * 9 + 4, 5), PaletteRgb(10)) << c.Start;
    EXPECT_EQ(s.At(15 * 9 + 4, 5), PaletteRgb(0)) << c.Start;
    EXPECT_EQ(ScreenText(s.State)[0].substr(16 * 1, 3), "\u2588") << c.Start;
  }
}

TEST(VgaDisplay, RowsRunOnAcrossTheWrap) {
  Screen s;
  // Start 40 cells before the end of memory: row 0's second half and row 1 come from
  // the bottom of memory.
  s.State.StartAddress = 0x8000 - 40;
  s.Put(0x8000 - 1, 0xDB, 0x01);  // row 0, column 39
  s.Put(0, 0xDB, 0x02);           // row 0, column 40
  s.Put(40, 0xDB, 0x03);          // row 1, column 0
  s.Render();
  EXPECT_EQ(s.At(39 * 9, 0), PaletteRgb(1));
  EXPECT_EQ(s.At(40 * 9, 0), PaletteRgb(2));
  EXPECT_EQ(s.At(0, 16), PaletteRgb(3));
}

TEST(VgaDisplay, CursorShowsOnItsLinesInForegroundAndBlinks) {
  struct Case {
    const char* Name;
    uint8_t Start, End;
    uint16_t Address;
    int64_t Frame;
    uint8_t Preset;
    int FirstLine, LastLine;  // screen lines of cell (row 2, column 3) with cursor; -1 none
  };
  constexpr uint16_t kCell = 2 * 80 + 3;
  for (const Case& c : {
           Case{"underline", 14, 15, kCell, 0, 0, 32 + 14, 32 + 15},
           Case{"block", 0, 15, kCell, 7, 0, 32, 32 + 15},
           Case{"blink off phase", 14, 15, kCell, 8, 0, -1, -1},
           Case{"blink on again", 14, 15, kCell, 16, 0, 32 + 14, 32 + 15},
           Case{"disabled", 0x20 | 14, 15, kCell, 0, 0, -1, -1},
           Case{"start below end", 15, 14, kCell, 0, 0, -1, -1},
           Case{"other cell", 14, 15, kCell + 1, 0, 0, -1, -1},
           Case{"moves with preset", 14, 15, kCell, 0, 4, 32 + 10, 32 + 11},
           Case{"aliased address", 14, 15, kCell + 0x8000, 0, 0, 32 + 14, 32 + 15},
       }) {
    Screen s;
    // Column 3 blinking red on blue all the way down; the cursor keeps the real foreground.
    for (int row = 0; row < 5; ++row) s.Put(row * 80 + 3, ' ', 0x9C);
    s.State.CursorStart = c.Start;
    s.State.CursorEnd = c.End;
    s.State.CursorAddress = c.Address;
    s.State.Frame = c.Frame;
    s.State.PresetRowScan = c.Preset;
    s.Render();
    for (int y = 16; y < 64; ++y) {
      const bool on = y >= c.FirstLine && y <= c.LastLine;
      const std::vector<uint32_t> line(9, PaletteRgb(on ? 12 : 1));
      EXPECT_EQ(s.CellLine(3, y), line) << c.Name << " line " << y;
    }
  }
}

TEST(VgaDisplay, CursorOutsideTheShownRowsIsNotDrawn) {
  Screen s;
  s.State.StartAddress = 80;
  s.State.CursorStart = 0;
  s.State.CursorEnd = 15;
  s.State.CursorAddress = 79;  // just above the top row
  s.Put(79, ' ', 0x0F);
  s.Render();
  for (uint32_t p : s.Pixels) ASSERT_EQ(p, PaletteRgb(0));
}

TEST(VgaDisplay, NoMemoryIsABlackScreen) {
  DisplayState state;
  std::vector<uint32_t> pixels(kDisplayWidth * kDisplayHeight, 0x123456);
  RenderFrame(state, pixels.data());
  for (uint32_t p : pixels) ASSERT_EQ(p, 0u);
  for (const std::string& row : ScreenText(state)) EXPECT_EQ(row, std::string(80, ' '));
}

using testing::ReferenceRaster;

TEST(VgaDisplay, MatchesTheReferenceRasterInEveryMode) {
  std::mt19937 random(11);
  std::vector<uint8_t> memory(0x10000);
  for (uint8_t& b : memory) b = static_cast<uint8_t>(random());
  // Line graphics where the ninth dot shows: every few cells a C0h-DFh character.
  for (size_t i = 0; i < memory.size(); i += 14) memory[i] = static_cast<uint8_t>(0xC0 + i % 32);

  for (const bool blink : {true, false}) {
    for (const int dots : {9, 8}) {
      for (const bool line_graphics : {true, false}) {
        for (const int64_t frame : {0, 8, 16, -3}) {
          for (const uint8_t preset : {0, 20}) {
            DisplayState s;
            s.Memory = memory.data();
            s.StartAddress = static_cast<uint16_t>(random());
            s.PresetRowScan = preset;
            s.CursorAddress = static_cast<uint16_t>(s.StartAddress + random() % 2000);
            s.CursorStart = static_cast<uint8_t>(random() % 16);
            s.CursorEnd = static_cast<uint8_t>(s.CursorStart + random() % 4);
            s.Frame = frame;
            s.BlinkEnabled = blink;
            s.CharacterWidth = static_cast<uint8_t>(dots);
            s.LineGraphics = line_graphics;
            const int width = DisplayWidth(s);
            ASSERT_EQ(width, dots * 80);

            // Rows of 720 pixels: an 8-dot picture leaves the last 80 of each alone.
            std::vector<uint32_t> pixels(kDisplayWidth * kDisplayHeight, 0xDEADBEEF);
            RenderFrame(s, pixels.data());
            // Packed rows of the picture's own width.
            std::vector<uint32_t> packed(width * kDisplayHeight + 1, 0xDEADBEEF);
            RenderFrame(s, packed.data(), width);
            ASSERT_EQ(packed.back(), 0xDEADBEEF);

            const ReferenceRaster reference(s);
            int wrong = 0;
            for (int y = 0; y < kDisplayHeight && wrong < 5; ++y) {
              for (int x = 0; x < kDisplayWidth && wrong < 5; ++x) {
                const uint32_t want = x < width ? reference.Pixel(x, y) : 0xDEADBEEF;
                const uint32_t got = pixels[y * kDisplayWidth + x];
                const uint32_t got_packed = x < width ? packed[y * width + x] : want;
                if (got != want || got_packed != want) {
                  ++wrong;
                  ADD_FAILURE() << "blink " << blink << " dots " << dots << " line graphics "
                                << line_graphics << " frame " << frame << " preset " << int{preset}
                                << ": pixel " << x << "," << y << " is " << std::hex << got << "/"
                                << got_packed << ", not " << want;
                }
              }
            }
            if (wrong > 0) return;
          }
        }
      }
    }
  }
}

// A row drawn alone (a window redrawing what blinks) is that row's lines of the frame,
// and the rows' lines tile the frame: the first row shorter or taller with a preset.
TEST(VgaDisplay, RowsAloneAreTheFramesLines) {
  std::mt19937 random(5);
  std::vector<uint8_t> memory(0x10000);
  for (uint8_t& b : memory) b = static_cast<uint8_t>(random());
  for (const int dots : {9, 8}) {
    for (const uint8_t preset : {0, 5, 15, 16, 31}) {
      for (const bool has_memory : {true, false}) {
        DisplayState s;
        s.Memory = has_memory ? memory.data() : nullptr;
        s.StartAddress = 0xFFF0;  // the rows run on across the wrap
        s.PresetRowScan = preset;
        s.CursorAddress = s.StartAddress + 85;
        s.CursorStart = 3;
        s.CharacterWidth = static_cast<uint8_t>(dots);
        const int width = DisplayWidth(s);
        std::vector<uint32_t> frame(width * kDisplayHeight);
        RenderFrame(s, frame.data(), width);
        const std::string mode = "dots " + std::to_string(dots) + " preset " +
                                 std::to_string(preset) + " memory " + std::to_string(has_memory);
        int next = 0;
        for (int row = 0; row < 28; ++row) {
          const LineSpan lines = RowLines(s, row);
          ASSERT_EQ(lines.First, next) << mode << " row " << row;
          ASSERT_LE(lines.End, kDisplayHeight) << mode << " row " << row;
          next = lines.End;
          const int count = lines.End - lines.First;
          std::vector<uint32_t> alone(count * width + 1, 0xDEADBEEF);
          RenderRow(s, row, alone.data(), width);
          EXPECT_EQ(alone.back(), 0xDEADBEEF) << mode << " row " << row;
          alone.pop_back();
          EXPECT_TRUE(std::equal(alone.begin(), alone.end(), frame.begin() + lines.First * width))
              << mode << " row " << row;
        }
        EXPECT_EQ(next, kDisplayHeight) << mode;
        EXPECT_EQ(RowLines(s, 0).End, std::min(16 - preset % 16 + (preset >= 16 ? 16 : 0), 400))
            << mode;
      }
    }
  }
}

// With blinking off bit 7 picks the bright backgrounds, and nothing blinks in any phase;
// the cursor still blinks.
TEST(VgaDisplay, IceColoursGiveSixteenBackgroundsAndNoBlink) {
  for (const int64_t frame : {0, 8, 16, 24}) {
    Screen s;
    s.State.BlinkEnabled = false;
    s.State.Frame = frame;
    s.State.CursorStart = 0;
    s.State.CursorEnd = 15;
    s.State.CursorAddress = 3;
    s.Put(0, 0xDB, 0x9E);  // yellow on bright blue
    s.Put(1, ' ', 0xF0);   // bright white background
    s.Put(2, ' ', 0x70);   // light grey background
    s.Put(3, ' ', 0xC9);   // under the cursor: bright red background, bright blue glyph
    s.Render();
    EXPECT_EQ(s.At(4, 8), PaletteRgb(14)) << frame;
    EXPECT_EQ(s.At(9 + 4, 8), PaletteRgb(15)) << frame;
    EXPECT_EQ(s.At(18 + 4, 8), PaletteRgb(7)) << frame;
    EXPECT_EQ(s.At(27 + 4, 8), PaletteRgb(frame % 16 < 8 ? 9 : 12)) << frame;
  }
}

TEST(VgaDisplay, EightDotCellsAreEightPixelsWideWithoutTheNinthDot) {
  Screen s;
  s.State.CharacterWidth = 8;
  s.Put(0, 0xC4, 0x0F);  // a horizontal line: its 8th dot is lit, and would fill the 9th
  s.Put(1, 0xDB, 0x0C);
  s.Put(79, 0xDB, 0x0A);
  s.Render();
  EXPECT_EQ(s.At(7, 7), PaletteRgb(15));
  EXPECT_EQ(s.At(8, 7), PaletteRgb(12));    // cell 1 begins at pixel 8
  EXPECT_EQ(s.At(639, 8), PaletteRgb(10));  // the last cell ends at 640
  EXPECT_EQ(s.At(640, 8), 0xDEADBEEFu);     // the rest of the row is the caller's
  EXPECT_EQ(DisplayWidth(s.State), 640);
  s.State.CharacterWidth = 9;
  EXPECT_EQ(DisplayWidth(s.State), 720);
}

TEST(VgaDisplay, CellColoursFollowBlinkAndPhase) {
  struct Case {
    uint8_t Attribute;
    bool Blink, OffPhase;
    uint8_t Foreground, Background;
  };
  for (const Case& c : {Case{0x1E, true, false, 14, 1}, Case{0x1E, true, true, 14, 1},
                        Case{0x9E, true, false, 14, 1}, Case{0x9E, true, true, 1, 1},
                        Case{0x9E, false, false, 14, 9}, Case{0x9E, false, true, 14, 9},
                        Case{0xF0, false, true, 0, 15}, Case{0xF0, true, false, 0, 7}}) {
    const CellColours colours =
        CellColoursOf(c.Attribute, c.Blink, BlinkPhase{.BlinkOff = c.OffPhase});
    EXPECT_EQ(colours.Foreground, c.Foreground) << std::hex << int{c.Attribute};
    EXPECT_EQ(colours.Background, c.Background) << std::hex << int{c.Attribute};
  }
  DisplayState ice;
  ice.BlinkEnabled = false;
  ice.Frame = 16;
  EXPECT_FALSE(BlinkPhaseOf(ice).BlinkOff);
  EXPECT_TRUE(BlinkPhaseOf(ice).CursorOn);
}

TEST(ScreenCells, GivesCharacterAndAttribute) {
  Screen s;
  s.Put(200 + 80 + 5, 0xB1, 0x9C);
  s.State.StartAddress = 200;
  const auto cells = ScreenCells(s.State);
  EXPECT_EQ(cells[1][5], 0x9CB1);
  EXPECT_EQ(cells[1][4], 0x0000);
}

}  // namespace
}  // namespace pc
