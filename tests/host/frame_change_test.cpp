// The picture front-ends' check of whether a frame needs drawing, and the cushion their
// sound queues are kept at.
#include "host/frame_change.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/sound_queue.h"

namespace host {
namespace {

TEST(FrameChange, DrawsWhatTheScreenShowsDifferently) {
  // Frame 0 and frame 16 differ in the blink phase only; frame 8 in the cursor phase.
  const struct {
    const char* Name;
    bool BlinkingCell;
    void (*Change)(pc::DisplayState&, std::vector<uint8_t>&);
    bool Changed;
  } cases[] = {
      {"the same frame again", false, [](pc::DisplayState&, std::vector<uint8_t>&) {}, false},
      {"a cell on screen", false, [](pc::DisplayState&, std::vector<uint8_t>& m) { m[2] = 'x'; },
       true},
      // Row 26 is drawn only with a preset row scan above 0, but is taken along always.
      {"a cell of row 26", false,
       [](pc::DisplayState&, std::vector<uint8_t>& m) { m[25 * 160 + 4] = 'x'; }, true},
      {"a cell below the screen", false,
       [](pc::DisplayState&, std::vector<uint8_t>& m) { m[26 * 160] = 'x'; }, false},
      {"the start address", false,
       [](pc::DisplayState& d, std::vector<uint8_t>&) { d.StartAddress = 80; }, true},
      {"the row scan", false,
       [](pc::DisplayState& d, std::vector<uint8_t>&) { d.PresetRowScan = 3; }, true},
      {"the blink phase, nothing blinking", false,
       [](pc::DisplayState& d, std::vector<uint8_t>&) { d.Frame = 16; }, false},
      {"the blink phase, a cell blinking", true,
       [](pc::DisplayState& d, std::vector<uint8_t>&) { d.Frame = 16; }, true},
      // The VGA's settings change the picture without a cell changing (F3, F4, a
      // picture's SAUCE record, the program's own registers).
      {"blinking off: iCE colours", false,
       [](pc::DisplayState& d, std::vector<uint8_t>&) { d.BlinkEnabled = false; }, true},
      {"8 dots", false, [](pc::DisplayState& d, std::vector<uint8_t>&) { d.CharacterWidth = 8; },
       true},
      {"line graphics off", false,
       [](pc::DisplayState& d, std::vector<uint8_t>&) { d.LineGraphics = false; }, true},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> memory(65536, 0);
    if (c.BlinkingCell) memory[161] = 0x87;
    pc::DisplayState display{.Memory = memory.data(), .CursorStart = 6, .Frame = 0};
    FrameChange check;
    EXPECT_TRUE(check.Changed(display)) << c.Name;
    pc::DisplayState next = display;
    c.Change(next, memory);
    EXPECT_EQ(check.Changed(next), c.Changed) << c.Name;
    EXPECT_FALSE(check.Changed(next)) << c.Name;
    check.Forget();
    EXPECT_TRUE(check.Changed(next)) << c.Name;
  }
}

// The monitor's aspect (F5) shows the same frame anew.
TEST(FrameChange, TheAspectCounts) {
  std::vector<uint8_t> memory(65536, 0);
  const pc::DisplayState display{.Memory = memory.data(), .Frame = 0};
  FrameChange check;
  EXPECT_TRUE(check.Changed(display));
  EXPECT_FALSE(check.Changed(display, Aspect::kSquare));
  for (const Aspect aspect : {Aspect::kFourThree, Aspect::kStretch, Aspect::kSquare}) {
    EXPECT_TRUE(check.Changed(display, aspect)) << AspectName(aspect);
    EXPECT_FALSE(check.Changed(display, aspect)) << AspectName(aspect);
  }
}

TEST(FrameChange, TheCursorPhaseCountsOnlyWhileTheCursorShows) {
  std::vector<uint8_t> memory(65536, 0);
  for (const uint8_t start : {0x06, 0x26}) {
    pc::DisplayState display{.Memory = memory.data(), .CursorStart = start, .Frame = 0};
    FrameChange check;
    EXPECT_TRUE(check.Changed(display));
    display.Frame = 8;  // the cursor's off phase
    EXPECT_EQ(check.Changed(display), start == 0x06) << int{start};
  }
}

constexpr uint16_t kStart = 0x7FF0;  // cells of row 0 end at the 64 KiB wrap
// The byte offset of a cell on screen.
constexpr size_t CellAt(int row, int column) {
  return ((kStart + row * 80 + column) * 2) & 0xFFFF;
}

// A window redraws only the rows that can look different; any other change is all rows.
TEST(FrameChange, NamesTheRowsThatChanged) {
  constexpr uint32_t kAll = FrameChange::kAllRows;
  const struct {
    const char* Name;
    void (*Change)(pc::DisplayState&, std::vector<uint8_t>&);
    uint32_t Rows;
  } cases[] = {
      {"a cell of row 3", [](pc::DisplayState&, std::vector<uint8_t>& m) { m[CellAt(3, 0)] = 1; },
       1u << 3},
      {"cells of rows 0 (after the wrap) and 25",
       [](pc::DisplayState&, std::vector<uint8_t>& m) {
         m[CellAt(0, 70)] = 1;
         m[CellAt(25, 3) + 1] = 0x12;
       },
       1u << 0 | 1u << 25},
      {"the blink phase: the rows with blinking cells",
       [](pc::DisplayState& d, std::vector<uint8_t>&) { d.Frame = 16; }, 1u << 1 | 1u << 7},
      // A move: the row it brings in (the last, which a row scan of 0 leaves unseen).
      {"the start address a row on",
       [](pc::DisplayState& d, std::vector<uint8_t>&) { d.StartAddress += 80; }, 1u << 24},
      {"the row scan a line on",
       [](pc::DisplayState& d, std::vector<uint8_t>&) { d.PresetRowScan = 1; }, 1u << 25},
      {"the start address a cell on",
       [](pc::DisplayState& d, std::vector<uint8_t>&) { d.StartAddress += 1; }, kAll},
      {"8 dots", [](pc::DisplayState& d, std::vector<uint8_t>&) { d.CharacterWidth = 8; }, kAll},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> memory(65536, 0);
    memory[CellAt(1, 5) + 1] = 0x81;
    memory[CellAt(7, 79) + 1] = 0xF0;
    pc::DisplayState display{.Memory = memory.data(), .StartAddress = kStart, .Frame = 0};
    FrameChange check;
    ASSERT_TRUE(check.Changed(display)) << c.Name;
    EXPECT_EQ(check.ChangedRows(), kAll) << c.Name;
    pc::DisplayState next = display;
    c.Change(next, memory);
    ASSERT_TRUE(check.Changed(next)) << c.Name;
    EXPECT_EQ(check.ChangedRows(), c.Rows) << c.Name;
    check.Forget();
    ASSERT_TRUE(check.Changed(next)) << c.Name;
    EXPECT_EQ(check.ChangedRows(), kAll) << c.Name;
  }
  // The cursor's phase alone: its row, and none when it is off the screen.
  for (const auto& [address, rows] : {std::pair<uint16_t, uint32_t>{kStart + 4 * 80 + 10, 1u << 4},
                                      {kStart + 26 * 80, 0u},
                                      {kStart - 1, 0u}}) {
    std::vector<uint8_t> memory(65536, 0);
    pc::DisplayState display{
        .Memory = memory.data(), .StartAddress = kStart, .CursorAddress = address, .Frame = 0};
    FrameChange check;
    ASSERT_TRUE(check.Changed(display));
    display.Frame = 8;
    ASSERT_TRUE(check.Changed(display)) << address;
    EXPECT_EQ(check.ChangedRows(), rows) << address;
  }
}

// A window keeps what it drew, moved by ScrolledLines(), and draws ChangedRows() anew: that
// is the new frame, whatever else changed with the move.
TEST(FrameChange, TheLastPictureMovedAndTheRowsNamedAreTheNewOne) {
  const struct {
    const char* Name;
    void (*Change)(pc::DisplayState&, std::vector<uint8_t>&);
    int Lines;  // expected ScrolledLines()
    uint16_t Start = 400;
  } cases[] = {
      {"a row down", [](pc::DisplayState& d, std::vector<uint8_t>&) { d.StartAddress += 80; }, 16},
      {"a row up", [](pc::DisplayState& d, std::vector<uint8_t>&) { d.StartAddress -= 80; }, -16},
      {"three lines down", [](pc::DisplayState& d, std::vector<uint8_t>&) { d.PresetRowScan = 8; },
       3},
      {"into the next row",
       [](pc::DisplayState& d, std::vector<uint8_t>&) {
         d.StartAddress += 80;
         d.PresetRowScan = 2;
       },
       13},
      {"back over rows",
       [](pc::DisplayState& d, std::vector<uint8_t>&) {
         d.StartAddress -= 3 * 80;
         d.PresetRowScan = 15;
       },
       -38},
      {"across the 64 KiB wrap",
       [](pc::DisplayState& d, std::vector<uint8_t>&) { d.StartAddress += 80; }, 16, 0x7FF0},
      {"a move and cells in and out of view",
       [](pc::DisplayState& d, std::vector<uint8_t>& m) {
         d.StartAddress += 2 * 80;
         m[((d.StartAddress + 5 * 80 + 3) * 2) & 0xFFFF] = 'Z';
         m[((d.StartAddress + 24 * 80 + 79) * 2 + 1) & 0xFFFF] = 0x4E;
       },
       32},
      {"a move as the blink phase turns",
       [](pc::DisplayState& d, std::vector<uint8_t>&) {
         d.StartAddress += 80;
         d.Frame = 16;
       },
       16},
      {"a move as the cursor goes off",
       [](pc::DisplayState& d, std::vector<uint8_t>&) {
         d.PresetRowScan = 9;
         d.Frame = 8;
       },
       4},
      {"further than the screen",
       [](pc::DisplayState& d, std::vector<uint8_t>&) { d.StartAddress += 30 * 80; }, 0},
      {"a row scan past the cell's lines",
       [](pc::DisplayState& d, std::vector<uint8_t>&) { d.PresetRowScan = 20; }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> memory(65536);
    for (size_t i = 0; i < memory.size(); i += 2) {
      memory[i] = static_cast<uint8_t>('!' + i / 2 % 90);
      memory[i + 1] = static_cast<uint8_t>(i / 160 % 7 == 3 ? 0x9C : 0x17 + i / 2 % 5);
    }
    pc::DisplayState display{.Memory = memory.data(),
                             .StartAddress = c.Start,
                             .PresetRowScan = 5,
                             .CursorAddress = static_cast<uint16_t>(c.Start + 6 * 80 + 9),
                             .Frame = 0};
    FrameChange check;
    ASSERT_TRUE(check.Changed(display));
    std::vector<uint32_t> before(720 * 400);
    pc::RenderFrame(display, before.data());
    pc::DisplayState next = display;
    c.Change(next, memory);
    ASSERT_TRUE(check.Changed(next));
    EXPECT_EQ(check.ScrolledLines(), c.Lines);
    std::vector<uint32_t> want(720 * 400);
    pc::RenderFrame(next, want.data());
    const uint32_t rows = check.ChangedRows();
    if (rows == FrameChange::kAllRows) {
      EXPECT_EQ(c.Lines, 0);
      continue;
    }
    std::vector<uint32_t> kept(720 * 400, 0xDEADBEEF);
    for (int y = 0; y < 400; ++y) {
      const int then = y + check.ScrolledLines();
      if (then >= 0 && then < 400)
        std::copy_n(before.begin() + then * 720, 720, kept.begin() + y * 720);
    }
    int drawn = 0;
    for (int row = 0; row < 26; ++row) {
      if ((rows >> row & 1) == 0) continue;
      const pc::LineSpan lines = pc::RowLines(next, row);
      pc::RenderRow(next, row, kept.data() + lines.First * 720);
      drawn += lines.End - lines.First;
    }
    EXPECT_TRUE(kept == want);
    // Not the whole picture again: what the move brought in, and what changed besides.
    EXPECT_LT(drawn, 400);
  }
}

TEST(SoundQueue, KeepsTheCushion) {
  constexpr size_t kFrame = 710;  // a frame's samples
  // The window's cushion, and the page's larger one.
  for (const size_t target : {kSoundQueueTarget, kSoundQueueTarget * 2}) {
    const struct {
      const char* Name;
      size_t Queued, Count;
      SoundQueuePlan Plan;
    } cases[] = {
        {"nothing new", 0, 0, {}},
        {"dry: silence first", 0, kFrame, {target, 0, kFrame}},
        {"nearly dry", kSoundQueueLow - 1, kFrame, {target - kSoundQueueLow + 1, 0, kFrame}},
        {"dry, with a backlog of more than a cushion: its newest cushion",
         0,
         3 * target,
         {0, 2 * target, target}},
        {"in range", kSoundQueueLow, kFrame, {0, 0, kFrame}},
        {"up to the limit", kSoundQueueLimit - kFrame, kFrame, {0, 0, kFrame}},
        // Past the limit: only the newest that bring the queue back to its target.
        {"piled up below the target",
         target - 100,
         kSoundQueueLimit,
         {0, kSoundQueueLimit - 100, 100}},
        {"piled up past the target", kSoundQueueLimit, kFrame, {0, kFrame, 0}},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(SoundQueuePlanner(target).Plan(c.Queued, c.Count), c.Plan)
          << c.Name << ", target " << target;
    }
  }
}

// A queue past its limit goes back to the target and stays near it: an output that plays
// as fast as the sound comes would otherwise keep what it had just under the limit.
TEST(SoundQueue, APileDrainsToTheTargetOnce) {
  constexpr size_t kFrame = 710;
  SoundQueuePlanner planner;
  size_t queued = kSoundQueueLimit - kFrame / 2;
  size_t dropped = 0;
  for (int frame = 0; frame < 100; ++frame) {
    const SoundQueuePlan plan = planner.Plan(queued, kFrame);
    EXPECT_EQ(plan.Silence, 0u) << frame;
    dropped += plan.Skip;
    queued += plan.Count;
    queued -= kFrame;  // played meanwhile
  }
  EXPECT_LE(queued, kSoundQueueTarget);
  EXPECT_GE(queued, kSoundQueueTarget - kFrame);
  EXPECT_LE(dropped, kSoundQueueLimit - kSoundQueueTarget + kFrame) << "dropped once";
}

}  // namespace
}  // namespace host
