// The scroller as the CRT controller sees it: one display start per frame, from the
// word writes to 3D4h, with keys typed at given frames.
#include "ansi/smooth_scroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "host/screen_text.h"
#include "tests/ansi/ansi_fixture.h"
#include "vga_crtc.h"

namespace vuriduz {
namespace {

constexpr uint16_t kEsc = 0x011B, kEnter = 0x1C0D, kSpace = 0x3920, kHome = 0x4700, kUp = 0x4800,
                   kPageUp = 0x4900, kEnd = 0x4F00, kDown = 0x5000, kPageDown = 0x5100;

using Keys = std::vector<std::pair<int64_t, uint16_t>>;

struct Shown {
  int Position;
  pc::TimeNs StartTime;  // when the start address went out
  pc::TimeNs ScanTime;   // when the preset row scan went out
};

// Every display start programmed, in order, read back from the CRTC word writes.
std::vector<Shown> Starts(const host::HeadlessFrontend& frontend) {
  std::vector<Shown> shown;
  int high = -1, low = -1;
  pc::TimeNs start_time = 0;
  for (const host::PortWrite& w : frontend.PortLog) {
    if (w.Port != 0x3D4) continue;
    EXPECT_TRUE(w.Wide);
    const int index = w.Value & 0xFF, value = w.Value >> 8;
    if (index == 0x0C) {
      high = value;
      start_time = w.Time;
    } else if (index == 0x0D) {
      low = value;
    } else if (index == 0x08) {
      EXPECT_GE(high, 0);
      EXPECT_GE(low, 0);
      shown.push_back({(high << 8 | low) / 80 * 16 + value, start_time, w.Time});
      high = low = -1;
    }
  }
  return shown;
}

std::vector<int> Positions(const host::HeadlessFrontend& frontend, size_t at_most = SIZE_MAX) {
  std::vector<int> positions;
  for (const Shown& s : Starts(frontend)) {
    if (positions.size() == at_most) break;
    positions.push_back(s.Position);
  }
  return positions;
}

// Views a picture whose RowsUsed is `rows`, with keys typed at the frames given.
void View(testing::AnsiFixture& f, int rows, const Keys& keys) {
  std::string file;
  for (int i = 0; i < rows; ++i) file += "x\r\n";
  f.WriteFile("PIC.ANS", file);
  for (const auto& [frame, word] : keys) f.frontend.AddKeys(frame, {word});
  f.frontend.RecordPorts = true;
  f.viewer->ViewFile(BoundedString<255>("PIC.ANS"));
}

struct SmoothScrollerTest : ::testing::Test, testing::AnsiFixture {
  void View(int rows, const Keys& keys) { vuriduz::View(*this, rows, keys); }
  std::vector<int> Positions(size_t at_most = SIZE_MAX) const {
    return vuriduz::Positions(frontend, at_most);
  }
};

TEST_F(SmoothScrollerTest, OneDownPressGlidesToAStopOnceAFrame) {
  View(100, {{1, kDown}, {20, kEsc}});
  const std::vector<Shown> starts = Starts(frontend);
  const std::vector<int> want = {0,  3,  6,  9,  11, 13, 15, 16, 17, 18, 18,
                                 18, 18, 18, 18, 18, 18, 18, 18, 18, 0};
  EXPECT_EQ(Positions(), want);
  for (size_t i = 0; i < starts.size(); ++i) {
    SCOPED_TRACE(i);
    // The start address goes out while a frame is shown, the row scan in its retrace,
    // one frame after the other.
    EXPECT_FALSE(pc::VgaCrtc::InRetrace(starts[i].StartTime));
    EXPECT_TRUE(pc::VgaCrtc::InRetrace(starts[i].ScanTime));
    EXPECT_EQ(pc::FrameAt(starts[i].ScanTime), static_cast<int64_t>(i));
  }
  EXPECT_EQ(machine->Crtc().Register(0x0C), 0);
  EXPECT_EQ(machine->Crtc().Register(0x0D), 0);
  EXPECT_EQ(machine->Crtc().Register(0x08), 0);
}

TEST_F(SmoothScrollerTest, KeysImpulsesFrictionAndBounces) {
  struct Case {
    const char* name;
    int rows;
    Keys keys;
    std::vector<int> want;
  };
  const Case cases[] = {
      {"bounce at the bottom", 26, {{1, kPageDown}}, {0, 6, 12, 16, 14, 12, 10, 9, 8, 7, 7, 7}},
      {"bounce at the top", 100, {{1, kUp}}, {0, 0, 1, 2, 2, 2}},
      {"page up at the top", 100, {{1, kPageUp}}, {0, 0, 3, 6, 8, 10, 12, 13, 14, 15, 15}},
      {"enter stops", 100, {{1, kDown}, {3, kEnter}}, {0, 3, 6, 6, 6, 6, 6}},
      {"space stops", 100, {{1, kDown}, {3, kSpace}}, {0, 3, 6, 6, 6, 6, 6}},
      {"stopped until another key",
       100,
       {{1, kDown}, {2, kEnter}, {5, kDown}},
       {0, 3, 3, 3, 3, 6, 9, 11, 13, 15}},
      {"end and home jump", 100, {{1, kEnd}, {4, kHome}}, {0, 1200, 1200, 1200, 0, 0}},
      {"strong page down", 100, {{1, kPageDown}}, {0, 16, 32, 48, 63}},
      {"weak page down near the end", 30, {{1, kPageDown}}, {0, 6, 12, 18, 23}},
      {"strong page down, then bounce", 31, {{1, kPageDown}}, {0, 16, 32, 48, 63, 78, 93, 96, 89}},
      {"strong page up above 160", 36, {{1, kEnd}, {2, kPageUp}}, {0, 176, 160, 144, 129}},
      {"weak page up at 160", 35, {{1, kEnd}, {2, kPageUp}}, {0, 160, 154, 148, 143}},
      {"extended key waiting at the start", 100, {{0, kEnd}}, {0, 0, 0, 0}},
      {"one row of travel", 26, {{1, kEnd}}, {0, 16, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own machine and keyboard.
    testing::AnsiFixture fresh;
    Keys keys = c.keys;
    keys.push_back({static_cast<int64_t>(c.want.size()) + 2, kEsc});
    vuriduz::View(fresh, c.rows, keys);
    EXPECT_EQ(fresh.terminal->RowsUsed, c.rows);
    EXPECT_EQ(vuriduz::Positions(fresh.frontend, c.want.size()), c.want);
  }
}

TEST_F(SmoothScrollerTest, KeyImpulsesSaturateTheVelocity) {
  Keys keys;
  for (int frame = 1; frame <= 20; ++frame) keys.push_back({frame, kPageDown});
  keys.push_back({26, kEsc});
  View(255, keys);
  const std::vector<int> positions = Positions();
  int fastest = 0;
  for (size_t i = 1; i + 1 < positions.size(); ++i) {
    const int step = positions[i] - positions[i - 1];
    EXPECT_GE(step, 0) << i;
    fastest = std::max(fastest, step);
  }
  EXPECT_EQ(fastest, 127);
}

TEST_F(SmoothScrollerTest, EscWaitingAtTheStartEndsATallViewAfterOneFrame) {
  View(100, {{0, kEsc}});
  EXPECT_EQ(Positions(), (std::vector<int>{0, 0}));
}

TEST_F(SmoothScrollerTest, ShortPictureOnlyWaitsForEsc) {
  View(25, {{1, kPageDown}, {2, kEnd}, {3, kDown}, {4, kEsc}});
  EXPECT_EQ(Positions(), (std::vector<int>{0}));
  EXPECT_GE(machine->FramesBegun(), 4);
}

TEST_F(SmoothScrollerTest, ShortPictureDiscardsAnEscWaitingAtTheStart) {
  View(3, {{0, kEsc}, {10, kEsc}});
  EXPECT_EQ(Positions(), (std::vector<int>{0}));
  EXPECT_GE(machine->FramesBegun(), 10);
}

TEST_F(SmoothScrollerTest, OneKeyAfterEscIsDiscardedTheNextIsLeft) {
  for (const int rows : {3, 100}) {
    SCOPED_TRACE(rows);
    testing::AnsiFixture fresh;
    vuriduz::View(fresh, rows, {{5, kEsc}, {5, 0x1E61}, {5, 0x3062}});
    pc::Console& console = fresh.machine->GetConsole();
    ASSERT_TRUE(console.KeyPressed());
    EXPECT_EQ(console.ReadKey(), 'b');
    EXPECT_FALSE(console.KeyPressed());
  }
}

TEST_F(SmoothScrollerTest, UnreadableFileWaitsForEsc) {
  frontend.AddKeys(3, {kEnd, kEsc});
  frontend.RecordPorts = true;
  viewer->ViewFile(BoundedString<255>("MISSING.ANS"));
  EXPECT_EQ(terminal->RowsUsed, 0);
  EXPECT_EQ(Positions(), (std::vector<int>{0}));
  EXPECT_EQ(machine->GetRuntime().PendingIoError(), 0);
}

TEST_F(SmoothScrollerTest, WindowPastTheBufferWrapsAround) {
  // The last chunk carries the cursor to row 455: the bottom of the window lies beyond
  // the 64 KiB and wraps to the start, as the VGA's address counter does.
  std::string file;
  for (int i = 0; i < 254; ++i) file += "x\r\n";
  file += "y" + std::string(200, '\n') + "z";
  WriteFile("PIC.ANS", file);
  std::optional<std::array<std::string, pc::kDisplayRows>> text;
  frontend.OnFrame = [&](int64_t, const pc::DisplayState& display) {
    if (display.StartAddress == 430 * 80 && display.PresetRowScan == 0) {
      text = host::ScreenText(display);
    }
  };
  frontend.AddKeys(1, {kEnd});
  frontend.AddKeys(6, {kEsc});
  frontend.RecordPorts = true;
  viewer->ViewFile(BoundedString<255>("PIC.ANS"));
  EXPECT_EQ(terminal->RowsUsed, 455);
  EXPECT_EQ(Positions(3), (std::vector<int>{0, 6880, 6880}));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ((*text)[24].substr(0, 3), " z ");  // LF kept the column of the y
}

}  // namespace
}  // namespace vuriduz
