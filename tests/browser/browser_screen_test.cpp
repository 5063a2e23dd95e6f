// The browser screen: what each list line holds and where, its colours, the keys that
// move the window, entering directories and drives, and coming back after a viewing.
#include "browser/browser_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/program_data.h"
#include "host/screen_text.h"
#include "pc/vga_display.h"
#include "tests/browser/browser_fixture.h"

namespace vuriduz {
namespace {

using testing::kKeyDown;
using testing::kKeyEnd;
using testing::kKeyEnter;
using testing::kKeyEsc;
using testing::kKeyHome;
using testing::kKeyPgDn;
using testing::kKeyPgUp;
using testing::kKeySpace;
using testing::kKeyUp;
using testing::SauceRecordBytes;
using NameList = std::vector<std::string>;

const std::string kBlankLine(74, ' ');

// A list line as it should read: name at 1, kind word at 29, title at 17, author at 54.
std::string Line(std::string_view name, std::string_view kind = "", std::string_view title = "",
                 std::string_view author = "") {
  std::string line = kBlankLine;
  line.replace(0, name.size(), name);
  if (!kind.empty()) line.replace(28, kind.size(), kind);
  if (!title.empty()) line.replace(16, title.size(), title);
  if (!author.empty()) line.replace(53, author.size(), author);
  return line;
}

struct BrowserScreenTest : ::testing::Test, testing::BrowserFixture {
  void MakeFiles(int count, const char* format = "F%02d.ANS") {
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, format, i);
      WriteFile(name, "x");
    }
  }
  // The window as the catalogue says it should look at this position.
  void ExpectWindow(int top, int cursor) {
    for (int k = 0; k < 8; ++k) {
      SCOPED_TRACE(k);
      const int index = top + k;
      if (index < catalogue->EntryCount) {
        EXPECT_EQ(LineText(k).substr(0, 12).find(catalogue->Entries[index].Name.Str()), 0u);
      } else {
        EXPECT_EQ(LineText(k), kBlankLine);
      }
      EXPECT_TRUE(LineInAttribute(k, index == cursor ? 0x0F : 0x08));
    }
  }
  // Everything outside the eight list lines is the background image.
  bool BackgroundIntact() const {
    const uint8_t* memory = machine->VideoMemory();
    for (size_t offset = 0; offset < data::kBackgroundImageSize; ++offset) {
      const size_t row = offset / 160 + 1, column = offset % 160 / 2 + 1;
      if (row >= 2 && row <= 9 && column >= 4 && column <= 77) continue;
      if (memory[offset] != data::kBackgroundImage[offset]) return false;
    }
    return true;
  }
};

TEST_F(BrowserScreenTest, LinesShowKindTitleAndAuthorInTheirColumnsAndColours) {
  MakeDir("SUB");
  WriteFile("PIC.ANS", "art\x1a" + SauceRecordBytes("SAUCE", "My Title", "The Artist"));
  WriteFile("PLAIN.TXT", std::string(300, 'p'));
  Boot();
  catalogue->ScanDirectory();
  uint8_t* memory = machine->VideoMemory();
  std::memset(memory, 0x5A, pc::Services::kVideoMemorySize);
  Browse({kKeyEsc});

  EXPECT_EQ(browser->SelectedName, kQuitName);
  const std::string want[8] = {
      Line("SUB", "dir"),
      Line("PIC.ANS", "", std::string("My Title") + std::string(27, ' '),
           std::string("The Artist") + std::string(10, ' ')),
      Line("PLAIN.TXT"),
      Line("A:", "drive"),
      Line("B:", "drive"),
      Line("C:", "drive"),
      kBlankLine,
      kBlankLine,
  };
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(LineText(k), want[k]);
    EXPECT_TRUE(LineInAttribute(k, k == 0 ? 0x0F : 0x08));
  }
  EXPECT_TRUE(BackgroundIntact());
  for (size_t offset = data::kBackgroundImageSize; offset < pc::Services::kVideoMemorySize;
       ++offset) {
    ASSERT_EQ(memory[offset], 0x5A) << "the rows below the image are left alone: " << offset;
  }
  const auto screen = host::ScreenText(machine->CurrentDisplay());
  EXPECT_NE(screen[2].find("PIC.ANS"), std::string::npos);
  EXPECT_NE(screen[2].find("My Title"), std::string::npos);
  EXPECT_EQ(PendingError(), 0);
}

TEST_F(BrowserScreenTest, EveryByteOfATitleShowsAsItsGlyph) {
  std::string title = "\x07\x08\x0a\x0d";
  title += std::string("\0\x1b[2J\xff", 6);
  title += std::string(35 - title.size(), '\0');
  WriteFile("ODD.ANS", "x" + SauceRecordBytes("SAUCE", title,
                                              "\r\n\x08\x07"
                                              "by"));
  Boot();
  catalogue->ScanDirectory();
  Browse({kKeyEsc});
  std::string author =
      "\r\n\x08\x07"
      "by";
  author += std::string(20 - author.size(), ' ');
  EXPECT_EQ(LineText(0), Line("ODD.ANS", "", title, author));
  EXPECT_TRUE(LineInAttribute(0, 0x0F));
  EXPECT_EQ(LineText(1), Line("A:", "drive"));
}

TEST_F(BrowserScreenTest, KeysMoveTheHighlightAndTheWindow) {
  struct Case {
    const char* name;
    int files;  // entries: the files and the drives A: to C:
    int16_t top, cursor;
    std::vector<uint16_t> keys;
    int16_t want_top, want_cursor;
  };
  const Case cases[] = {
      {"Up at the top", 17, 0, 0, {kKeyUp}, 0, 0},
      {"Down on the last", 17, 13, 19, {kKeyDown}, 13, 19},
      {"Down off the window scrolls by one", 17, 0, 7, {kKeyDown}, 1, 8},
      {"Up off the window", 17, 5, 5, {kKeyUp}, 4, 4},
      {"PgDn stays in the window", 17, 0, 0, {kKeyPgDn}, 0, 7},
      {"PgDn twice", 17, 0, 0, {kKeyPgDn, kKeyPgDn}, 7, 14},
      {"PgUp keeps the line", 17, 14, 17, {kKeyPgUp}, 7, 10},
      {"PgUp at the top", 17, 0, 3, {kKeyPgUp}, 0, 0},
      {"PgDn leaves a part-filled window", 17, 10, 15, {kKeyPgDn}, 17, 19},
      {"End", 17, 0, 0, {kKeyEnd}, 13, 19},
      {"End with eight entries", 5, 0, 0, {kKeyEnd}, 1, 7},
      {"End with five entries", 2, 0, 0, {kKeyEnd}, 0, 4},
      {"Home", 17, 10, 15, {kKeyHome}, 0, 0},
      {"other keys only redraw", 17, 3, 5, {kKeySpace, 0x1E61}, 3, 5},
      {"a position out of range is clamped", 17, -4, 30, {kKeySpace}, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Remove("");
    MakeDir("");
    MakeFiles(c.files);
    Boot();
    catalogue->ScanDirectory();
    browser->TopIndex = c.top;
    browser->Cursor = c.cursor;
    for (const uint16_t key : c.keys) Keys({key});
    Browse({kKeyEsc});
    EXPECT_EQ(browser->TopIndex, c.want_top);
    EXPECT_EQ(browser->Cursor, c.want_cursor);
    ExpectWindow(c.want_top, c.want_cursor);
  }
}

TEST_F(BrowserScreenTest, EveryWindowOfAFullCatalogueDraws) {
  MakeFiles(225, "F%03d.ANS");
  Boot();
  shell->LastDrive = 'Z';
  catalogue->ScanDirectory();
  ASSERT_EQ(catalogue->EntryCount, 251);
  for (int16_t top = 0; top < 251; ++top) {
    SCOPED_TRACE(top);
    browser->TopIndex = top;
    browser->Cursor = top;
    Browse({kKeyEsc});
    ExpectWindow(top, top);
  }
  Browse({kKeyEnd, kKeyEsc});
  EXPECT_EQ(LineText(6), Line("Z:", "drive"));
  EXPECT_EQ(LineText(7), kBlankLine);
}

TEST_F(BrowserScreenTest, EnterChangesDirectoryOrFallsBackToTheStart) {
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;  // Esc follows
    const char* remove_after_scan;
    std::string dir;
    NameList names;
  };
  const NameList start = {"..", "SUB", "FILE.ANS", "A:", "B:", "C:"};
  const Case cases[] = {
      {"a directory",
       {kKeyDown, kKeyEnter},
       "",
       "C:\\START\\SUB",
       {"..", "INNER.ANS", "A:", "B:", "C:"}},
      {"..", {kKeyEnter}, "", "C:\\", {"OTHER", "START", "A:", "B:", "C:"}},
      {"C: keeps its directory", {kKeyEnd, kKeyEnter}, "", "C:\\START", start},
      {"A: can't be entered",
       {kKeyDown, kKeyEnter, kKeyDown, kKeyDown, kKeyEnter},
       "",
       "C:\\START",
       start},
      {"a directory gone since the scan",
       {kKeyDown, kKeyEnter},
       "START/SUB",
       "C:\\START",
       {"..", "FILE.ANS", "A:", "B:", "C:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Remove("START");
    Remove("OTHER");
    MakeDir("START/SUB");
    MakeDir("OTHER");
    WriteFile("START/FILE.ANS", "x");
    WriteFile("START/SUB/INNER.ANS", "x");
    Boot("START");
    catalogue->ScanDirectory();
    ASSERT_EQ(Names(), start);
    if (*c.remove_after_scan) Remove(c.remove_after_scan);
    for (const uint16_t key : c.keys) Keys({key});
    Browse({kKeyDown, kKeyEsc});  // a move after the change shows the window was reset
    EXPECT_EQ(CurrentDir(), c.dir);
    EXPECT_EQ(Names(), c.names);
    EXPECT_EQ(browser->TopIndex, 0);
    EXPECT_EQ(browser->Cursor, 1);
    ExpectWindow(0, 1);
    EXPECT_EQ(PendingError(), 0);
  }
}

TEST_F(BrowserScreenTest, ComingBackShowsTheSamePlaceWithoutProbingAgain) {
  for (int i = 0; i < 12; ++i) {
    char name[16], title[16];
    std::snprintf(name, sizeof name, "A%02d.ANS", i);
    std::snprintf(title, sizeof title, "Title %02d", i);
    WriteFile(name, "art" + SauceRecordBytes("SAUCE", title, "Someone"));
  }
  Boot();
  catalogue->ScanDirectory();
  Browse({kKeyDown, kKeyDown, kKeyEnter});
  EXPECT_EQ(browser->SelectedName, std::string_view("A02.ANS"));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(catalogue->Entries[i].Probed, 1) << i;
  EXPECT_EQ(catalogue->Entries[8].Probed, 0) << "not shown yet";

  // The viewer clears the buffer; the files change behind the browser's back.
  std::memset(machine->VideoMemory(), 0, pc::Services::kVideoMemorySize);
  Remove("A00.ANS");
  WriteFile("A02.ANS", "art" + SauceRecordBytes("SAUCE", "Changed", "Someone"));
  WriteFile("A09.ANS", "art" + SauceRecordBytes("SAUCE", "New 09", "Someone"));

  Browse({kKeyPgDn, kKeyPgDn, kKeyHome, kKeyDown, kKeyDown, kKeyEsc});
  EXPECT_EQ(browser->Cursor, 2);
  EXPECT_EQ(browser->TopIndex, 0);
  EXPECT_TRUE(BackgroundIntact());
  EXPECT_EQ(LineText(0).substr(16, 8), "Title 00");
  EXPECT_EQ(LineText(2).substr(16, 8), "Title 02");
  EXPECT_TRUE(LineInAttribute(2, 0x0F));
  EXPECT_EQ(catalogue->Entries[9].Name, std::string_view("A09.ANS"));
  EXPECT_EQ(catalogue->Entries[9].Kind, EntryKind::SauceFile);
  EXPECT_EQ(std::string(catalogue->Entries[9].Sauce.begin() + 7,
                        catalogue->Entries[9].Sauce.begin() + 13),
            "New 09")
      << "first probed when it came into view";
}

}  // namespace
}  // namespace vuriduz
