// The loader: chunks, line ends, 1Ah, the row limit and files that can't be read.
#include "ansi/file_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "tests/ansi/ansi_fixture.h"

namespace vuriduz {
namespace {

struct FileLoaderTest : ::testing::Test, testing::AnsiFixture {
  void Load(std::string_view bytes) {
    WriteFile("PIC.ANS", bytes);
    viewer->LoadFile(BoundedString<255>("PIC.ANS"));
  }
  uint16_t X() const { return terminal->CursorX; }
  uint16_t Y() const { return terminal->CursorY; }
  uint16_t RowsUsed() const { return terminal->RowsUsed; }
};

TEST_F(FileLoaderTest, LineEndsMoveToTheNextRow) {
  struct Case {
    const char* name;
    std::string_view file;
    std::string_view row1, row2, row3;
    int x, y, rows;
  };
  const Case cases[] = {
      {"CR LF", "ABC\r\nDEF\r\n", "ABC.", "DEF.", "....", 1, 3, 2},
      {"lone CR", "AB\rC", "AB..", "C...", "....", 2, 2, 2},
      {"LF alone keeps the column", "AB\nCD\nE", "AB..", "..CD", "....E", 6, 3, 3},
      {"leading empty line", "\r\nX", "....", "X...", "....", 2, 2, 2},
      {"only an empty line", "\r\n", "....", "....", "....", 1, 2, 2},
      {"empty line between", "A\r\n\r\nB", "A...", "....", "B...", 2, 3, 3},
      {"form feeds dropped", "\fA\fB\r\n\fC", "AB..", "C...", "....", 2, 2, 2},
      {"1Ah ends the picture", "TEXT\x1aSAUCE00Title", "TEXT", "....", "....", 5, 1, 1},
      {"SAUCE without 1Ah is drawn", "TE\r\nSAUCE00", "TE..", "SAUC", "....", 8, 2, 2},
      {"empty file", "", "....", "....", "....", 1, 1, 0},
      {"1Ah first",
       "\x1a"
       "ABC",
       "....", "....", "....", 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(Memory(), 0, pc::Services::kVideoMemorySize);
    Load(c.file);
    EXPECT_EQ(Row(1, 1, static_cast<int>(c.row1.size())), c.row1);
    EXPECT_EQ(Row(2, 1, static_cast<int>(c.row2.size())), c.row2);
    EXPECT_EQ(Row(3, 1, static_cast<int>(c.row3.size())), c.row3);
    EXPECT_EQ(X(), c.x);
    EXPECT_EQ(Y(), c.y);
    EXPECT_EQ(RowsUsed(), c.rows);
  }
}

TEST_F(FileLoaderTest, EightyColumnLinesLeaveAnEmptyRowBetween) {
  const std::string line(80, '=');
  Load(line + "\r\n" + line + "\r\n");
  EXPECT_EQ(Row(1), line);
  EXPECT_TRUE(RowUntouched(2));
  EXPECT_EQ(Row(3), line);
  EXPECT_EQ(Y(), 5);
  EXPECT_EQ(RowsUsed(), 4);
}

TEST_F(FileLoaderTest, BackgroundSurvivesALineEndButNotAnEmptyLineOrLf) {
  struct Case {
    const char* name;
    std::string_view file;
    int x, y;
    uint8_t attribute;
  };
  const Case cases[] = {
      {"CR LF keeps it", "\x1b[41mA\r\nB", 1, 2, 0x47},
      {"empty line resets it", "\x1b[41mA\r\n\r\nB", 1, 3, 0x07},
      {"lone LF resets it", "\x1b[41mA\nB", 2, 2, 0x07},
      {"intensity survives", "\x1b[1;41mA\r\n\r\nB", 1, 3, 0x0F},
      {"each file starts grey", "B", 1, 1, 0x07},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Attribute() = 0x5A;
    Load(c.file);
    EXPECT_EQ(CharAt(c.x, c.y), 'B');
    EXPECT_EQ(AttrAt(c.x, c.y), c.attribute);
  }
}

TEST_F(FileLoaderTest, LongRunWithoutBlankIsShownWhole) {
  Load(std::string(300, '\xdb'));
  for (int y = 1; y <= 3; ++y) EXPECT_EQ(Row(y), std::string(80, '\xdb')) << y;
  EXPECT_EQ(Row(4, 1, 61), std::string(60, '\xdb') + ".");
  EXPECT_EQ(X(), 61);
  EXPECT_EQ(Y(), 4);
}

TEST_F(FileLoaderTest, FullChunkSplitsASequenceWithoutLosingIt) {
  // The 255th byte ends the chunk inside the escape sequence; the next chunk finishes it.
  Load(std::string(252, 'a') + "\x1b[31mZ");
  EXPECT_EQ(CharAt(13, 4), 'Z');
  EXPECT_EQ(AttrAt(13, 4), 0x04);
}

TEST_F(FileLoaderTest, RowLimitStopsAfterTheChunkThatReachesIt) {
  std::string file;
  for (int i = 0; i < 300; ++i) file += "WORD1 WORD2\r\n";
  Load(file);
  EXPECT_EQ(Row(254, 1, 12), "WORD1 WORD2.");
  EXPECT_EQ(Row(255, 1, 12), "WORD1 ......");
  EXPECT_TRUE(RowUntouched(256));
  EXPECT_EQ(RowsUsed(), 255);
  EXPECT_EQ(X(), 7);
  EXPECT_EQ(Y(), 255);
}

TEST_F(FileLoaderTest, LastChunkMayCarryTheRowsPast255) {
  std::string file;
  for (int i = 0; i < 254; ++i) file += "x\r\n";
  // Appended piece by piece: GCC 12 warns falsely about a temporary's copy in Release.
  file += 'y';
  file.append(20, '\n');
  file += "z tail";
  Load(file);
  EXPECT_EQ(CharAt(1, 255), 'y');
  EXPECT_EQ(CharAt(2, 275), 'z');
  EXPECT_EQ(CharAt(3, 275), ' ');
  EXPECT_EQ(CharAt(4, 275), 0);
  EXPECT_EQ(RowsUsed(), 275);

  // A line end right after that chunk still moves the cursor down, past row 255 as well.
  std::memset(Memory(), 0, pc::Services::kVideoMemorySize);
  file.resize(file.size() - 5);  // "z tail" becomes "z"
  Load(file + "\r\nmore");
  EXPECT_EQ(CharAt(2, 275), 'z');
  EXPECT_EQ(X(), 1);
  EXPECT_EQ(Y(), 276);
  EXPECT_TRUE(RowUntouched(276));
}

TEST_F(FileLoaderTest, UnreadableFilesGiveAnEmptyPictureAndNoPendingError) {
  std::filesystem::create_directory(Dir() / "SUBDIR");
  struct Case {
    const char* name;
    std::string name_given;
  };
  const Case cases[] = {
      {"missing file", "NOFILE.ANS"},
      {"a directory", "SUBDIR"},
      {"255-character name", std::string(255, 'N')},
      {"empty name", ""},
      {"bad drive", "Q:\\PIC.ANS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    terminal->RowsUsed = 77;
    viewer->LoadFile(BoundedString<255>(c.name_given));
    EXPECT_EQ(RowsUsed(), 0);
    EXPECT_EQ(machine->GetRuntime().PendingIoError(), 0);
    for (size_t i = 0; i < pc::Services::kVideoMemorySize; ++i) ASSERT_EQ(Memory()[i], 0) << i;
  }
}

TEST_F(FileLoaderTest, HugeFileStopsAtTheRowLimit) {
  // A sparse file of 4 GiB of NUL bytes: each full chunk draws 255 cells.
  const std::filesystem::path path = Dir() / "HUGE.BIN";
  WriteFile("HUGE.BIN", "");
  std::error_code error;
  std::filesystem::resize_file(path, uint64_t{4} << 30, error);
  if (error) GTEST_SKIP() << "no sparse files here";
  viewer->LoadFile(BoundedString<255>("HUGE.BIN"));
  EXPECT_GE(RowsUsed(), 255);
  EXPECT_LE(RowsUsed(), 259);
  EXPECT_EQ(machine->GetRuntime().PendingIoError(), 0);
}

TEST_F(FileLoaderTest, BinaryFileIsAbsorbed) {
  std::mt19937 random(99);
  std::string file(200000, '\0');
  for (char& b : file) b = static_cast<char>(random() & 0xFF);
  // No 1Ah and no BEL, or the load would end early or beep for minutes.
  for (char& b : file) {
    if (b == '\x1a' || b == '\a') b = 'b';
  }
  Load(file);
  EXPECT_LE(terminal->EscapeState, AnsiTerminal::kInSequence);
  EXPECT_EQ(machine->GetRuntime().PendingIoError(), 0);
}

TEST_F(FileLoaderTest, SequenceOpenAtTheEndCarriesIntoTheNextFile) {
  Load("A\x1b[3");
  EXPECT_EQ(terminal->EscapeState, AnsiTerminal::kInSequence);
  std::memset(Memory(), 0, pc::Services::kVideoMemorySize);
  Load("1mB");
  EXPECT_EQ(CharAt(1, 1), 'B');
  EXPECT_EQ(AttrAt(1, 1), 0x04);
}

TEST_F(FileLoaderTest, SavedCursorCarriesIntoTheNextFile) {
  Load("\x1b[5;9H\x1b[s");
  Load("\x1b[uK");
  EXPECT_EQ(CharAt(9, 5), 'K');
}

}  // namespace
}  // namespace vuriduz
