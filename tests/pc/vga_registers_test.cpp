// The VGA's attribute controller and sequencer as a program reaches them through the
// ports, the frame latch that takes them up, the mode set that puts them back, and the
// user's settings over them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "emulated_machine.h"
#include "headless/headless_frontend.h"

namespace pc {
namespace {

// Drives a whole emulated machine through its ports and its video BIOS, and checks the display
// state that comes out. Two tests run tables of port steps, each case starting from a mode set
// because the cases share one machine. The others check what a mode set restores, when a frame
// takes up changed registers, and how the user's override lies over them. CurrentDisplay()
// reflects a port write at once, while OnFrame receives the state a frame began with.
struct VgaRegistersTest : ::testing::Test {
  host::HeadlessFrontend frontend;
  // Must stay below frontend: members are built in declaration order and destroyed in reverse, and
  // the machine calls the frontend.
  EmulatedMachine machine{frontend, {}};

  // AH = 00h is the BIOS mode set and AL = 03h the 80-column colour text mode. The tables rely on
  // what it leaves: mode control 0Ch, 9-dot cells and the flip-flop at the index.
  void SetMode3() {
    Registers r;
    r.AX = 0x0003;
    machine.VideoBios(r);
  }
};

// Port steps of a program: a write, or a read whose value is checked (or only made).
struct Step {
  enum Kind { kOut, kIn, kInAny } What;
  uint16_t Port;
  // Written for kOut, expected for kIn; kInAny leaves it at 0, unused.
  uint8_t Value = 0;
};
constexpr Step Out(uint16_t port, uint8_t value) {
  return {Step::kOut, port, value};
}
constexpr Step In(uint16_t port, uint8_t expected) {
  return {Step::kIn, port, expected};
}
// For reads made for their side effect, such as 3DAh, which sets the flip-flop back to the index.
constexpr Step Read(uint16_t port) {
  return {Step::kInAny, port};
}

TEST_F(VgaRegistersTest, AttributeControllerFlipFlopAsProgramsUseIt) {
  struct Case {
    const char* Name;
    std::vector<Step> Steps;
    uint8_t ModeControl;
    // Mode control bit 3 is blinking and bit 2 line graphics: 0Ch gives both, 04h line graphics
    // alone, 00h neither.
    bool Blink, LineGraphics;
  };
  // Writes to 3C0h are index and data in turn. Index 30h is register 10h with bit 5, the palette
  // address source, set. Reading 3C1h does not move the flip-flop, so in the read-and-write-back
  // case the 04h after the read is still data for register 10h.
  const std::vector<Case> cases = {
      {"defaults", {In(0x3C0, 0x20)}, 0x0C, true, true},
      {"blink-off utility",
       {Read(0x3DA), Out(0x3C0, 0x30), Out(0x3C0, 0x04), In(0x3C0, 0x30), In(0x3C1, 0x04)},
       0x04,
       false,
       true},
      {"read, clear bit 3, write back",
       {Read(0x3DA), Out(0x3C0, 0x30), In(0x3C1, 0x0C), Out(0x3C0, 0x04)},
       0x04,
       false,
       true},
      {"a constant 00h also turns line graphics off",
       {Read(0x3DA), Out(0x3C0, 0x30), Out(0x3C0, 0x00)},
       0x00,
       false,
       false},
      {"blink back on",
       {Read(0x3DA), Out(0x3C0, 0x30), Out(0x3C0, 0x04), Read(0x3DA), Out(0x3C0, 0x30),
        Out(0x3C0, 0x0C)},
       0x0C,
       true,
       true},
      // Without the status read the flip-flop is wherever the last program left it: here
      // at the data, so 30h lands in palette register 0 and 04h becomes the index.
      {"no status read after a lone index",
       {Read(0x3DA), Out(0x3C0, 0x20), Out(0x3C0, 0x30), Out(0x3C0, 0x04), In(0x3C0, 0x04)},
       0x0C,
       true,
       true},
      {"a status read in the middle starts over",
       {Read(0x3DA), Out(0x3C0, 0x30), Read(0x3DA), Out(0x3C0, 0x30), Out(0x3C0, 0x04)},
       0x04,
       false,
       true},
      {"index without the palette address source",
       {Read(0x3DA), Out(0x3C0, 0x10), Out(0x3C0, 0x04), In(0x3C0, 0x10), In(0x3C1, 0x04)},
       0x04,
       false,
       true},
      {"index bits 6-7 are not kept",
       {Read(0x3DA), Out(0x3C0, 0xF0), In(0x3C0, 0x30)},
       0x0C,
       true,
       true},
      {"3C1h takes no writes",
       {Read(0x3DA), Out(0x3C0, 0x30), Out(0x3C1, 0x00), In(0x3C1, 0x0C)},
       0x0C,
       true,
       true},
      {"past 14h there is no register",
       {Read(0x3DA), Out(0x3C0, 0x35), Out(0x3C0, 0x00), In(0x3C1, 0xFF), Out(0x3C0, 0x34),
        In(0x3C1, 0x00), Read(0x3DA), Out(0x3C0, 0x33), In(0x3C1, 0x08)},
       0x0C,
       true,
       true},
  };
  for (const Case& c : cases) {
    SetMode3();
    for (const Step& s : c.Steps) {
      if (s.What == Step::kOut) {
        machine.Out8(s.Port, s.Value);
      } else if (s.What == Step::kIn) {
        EXPECT_EQ(machine.In8(s.Port), s.Value) << c.Name << ": port " << std::hex << s.Port;
      } else {
        machine.In8(s.Port);
      }
    }
    // Asked of the controller directly, since a case may end with the index elsewhere: the one
    // without a second status read leaves it at 04h.
    EXPECT_EQ(machine.Crtc().Attribute().Register(0x10), c.ModeControl) << c.Name;
    const DisplayState d = machine.CurrentDisplay();
    EXPECT_EQ(d.BlinkEnabled, c.Blink) << c.Name;
    EXPECT_EQ(d.LineGraphics, c.LineGraphics) << c.Name;
  }
}

// The sequencer has separate index and data ports and no flip-flop, so no status read comes first.
// Bit 0 of register 01h picks 8 dots when set: 01h gives 8, 20h still 9.
TEST_F(VgaRegistersTest, SequencerClockingModeSetsTheCharacterWidth) {
  struct Case {
    const char* Name;
    std::vector<Step> Steps;
    int Width;
  };
  const std::vector<Case> cases = {
      {"defaults", {In(0x3C4, 0x00), In(0x3C5, 0x03)}, 9},
      {"8 dots", {Out(0x3C4, 0x01), Out(0x3C5, 0x01), In(0x3C4, 0x01), In(0x3C5, 0x01)}, 8},
      {"other bits leave 9 dots", {Out(0x3C4, 0x01), Out(0x3C5, 0x20)}, 9},
      {"other registers", {Out(0x3C4, 0x03), Out(0x3C5, 0x01), In(0x3C5, 0x01)}, 9},
      {"past 04h there is no register", {Out(0x3C4, 0x09), Out(0x3C5, 0x01), In(0x3C5, 0xFF)}, 9},
  };
  for (const Case& c : cases) {
    SetMode3();
    for (const Step& s : c.Steps) {
      if (s.What == Step::kOut) {
        machine.Out8(s.Port, s.Value);
      } else {
        // Every step that is not a write is checked here, so a Read() step would be compared with
        // 0.
        EXPECT_EQ(machine.In8(s.Port), s.Value) << c.Name << ": port " << std::hex << s.Port;
      }
    }
    EXPECT_EQ(machine.CurrentDisplay().CharacterWidth, c.Width) << c.Name;
  }
  // The 16-bit form writes index and data at once.
  SetMode3();
  machine.Out16(0x3C4, 0x0101);
  EXPECT_EQ(machine.CurrentDisplay().CharacterWidth, 8);
  EXPECT_EQ(DisplayWidth(machine.CurrentDisplay()), 640);
}

TEST_F(VgaRegistersTest, ModeSetPutsBothBack) {
  for (const uint16_t ax : {0x0003, 0x0083}) {  // with or without clearing the screen
    machine.In8(0x3DA);
    machine.Out8(0x3C0, 0x30);
    machine.Out8(0x3C0, 0x00);
    machine.Out8(0x3C0, 0x31);  // the flip-flop is left at the data
    machine.Out16(0x3C4, 0x0101);
    Registers r;
    r.AX = ax;
    machine.VideoBios(r);
    const DisplayState d = machine.CurrentDisplay();
    EXPECT_TRUE(d.BlinkEnabled) << std::hex << ax;
    EXPECT_TRUE(d.LineGraphics) << std::hex << ax;
    EXPECT_EQ(d.CharacterWidth, 9) << std::hex << ax;
    EXPECT_EQ(machine.In8(0x3C0), 0x20) << std::hex << ax;
    // The flip-flop is at the index again: this pair writes mode control.
    machine.Out8(0x3C0, 0x30);
    machine.Out8(0x3C0, 0x04);
    EXPECT_FALSE(machine.CurrentDisplay().BlinkEnabled) << std::hex << ax;
    // Turns blinking on again, so the next pass starts from the defaults.
    machine.VideoBios(r);
  }
}

TEST_F(VgaRegistersTest, FramesTakeTheSettingsUpAsTheyBegin) {
  std::vector<std::pair<int64_t, DisplayState>> frames;
  // Stores a copy of each state, so frame 1's settings can still be checked after the ports have
  // changed.
  frontend.OnFrame = [&](int64_t frame, const DisplayState& s) { frames.emplace_back(frame, s); };
  // Stops just after frame 1 has begun: the writes below come too late for it and in time for
  // frame 2.
  machine.WaitUntil(FrameStart(1) + 1000);
  machine.In8(0x3DA);
  machine.Out8(0x3C0, 0x30);
  machine.Out8(0x3C0, 0x04);
  machine.Out16(0x3C4, 0x0101);
  machine.WaitUntil(FrameStart(2) + 1000);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].first, 1);
  EXPECT_TRUE(frames[0].second.BlinkEnabled);
  EXPECT_EQ(frames[0].second.CharacterWidth, 9);
  EXPECT_EQ(frames[1].first, 2);
  EXPECT_FALSE(frames[1].second.BlinkEnabled);
  EXPECT_EQ(frames[1].second.CharacterWidth, 8);
}

TEST_F(VgaRegistersTest, UserSettingsStandOverTheRegistersAndOutlastModeSets) {
  struct Case {
    const char* Name;
    VgaOverride User;
    bool ProgramBlink;  // what the program leaves in mode control bit 3
    int ProgramWidth;   // and in the clocking mode
    bool Blink;
    int Width;
  };
  for (const Case& c : {
           Case{"unset follows the program", {}, false, 8, false, 8},
           Case{"iCE over a blinking program", {.BlinkEnabled = false}, true, 9, false, 9},
           Case{"blink over a blink-off utility", {.BlinkEnabled = true}, false, 9, true, 9},
           Case{"8 dots", {.CharacterWidth = 8}, true, 9, true, 8},
           Case{"9 dots over an 8-dot program", {.CharacterWidth = 9}, true, 8, true, 9},
           Case{"both", {.BlinkEnabled = false, .CharacterWidth = 8}, true, 9, false, 8},
       }) {
    SetMode3();
    machine.SetVgaOverride(c.User);
    machine.In8(0x3DA);
    machine.Out8(0x3C0, 0x30);
    machine.Out8(0x3C0, c.ProgramBlink ? 0x0C : 0x04);
    // The low byte goes to the index port and the high byte to the data port: 0101h writes 01h to
    // register 01h, 0001h writes 00h.
    machine.Out16(0x3C4, c.ProgramWidth == 8 ? 0x0101 : 0x0001);
    DisplayState d = machine.CurrentDisplay();
    EXPECT_EQ(d.BlinkEnabled, c.Blink) << c.Name;
    EXPECT_EQ(d.CharacterWidth, c.Width) << c.Name;
    // The program reads back what it wrote.
    EXPECT_EQ(machine.In8(0x3C1), c.ProgramBlink ? 0x0C : 0x04) << c.Name;
    EXPECT_EQ(machine.In8(0x3C5), c.ProgramWidth == 8 ? 0x01 : 0x00) << c.Name;
    // A mode set puts the registers back, not the user's settings.
    SetMode3();
    d = machine.CurrentDisplay();
    // The fallbacks are the mode set's own values. With nothing overridden, a program's blink-off
    // and 8 dots become blinking and 9 dots again.
    EXPECT_EQ(d.BlinkEnabled, c.User.BlinkEnabled.value_or(true)) << c.Name;
    EXPECT_EQ(d.CharacterWidth, c.User.CharacterWidth.value_or(9)) << c.Name;
    EXPECT_EQ(machine.GetVgaOverride(), c.User) << c.Name;
    // The mode set does not clear the override, so without this the last case's would fail the
    // final check.
    machine.SetVgaOverride({});
  }
  // Widths just outside 8 and 9 are refused, and 0 is no way to say unset; an empty optional is.
  for (const int width : {0, 7, 10, 16}) {
    EXPECT_THROW(machine.SetVgaOverride({.CharacterWidth = width}), std::invalid_argument);
  }
  // A refused override leaves the one before it in force, here the empty one.
  EXPECT_EQ(machine.GetVgaOverride(), VgaOverride{});
}

}  // namespace
}  // namespace pc
