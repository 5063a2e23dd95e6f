// The console: attribute operations, output with its control bytes, keys, Ctrl-Break at
// every call that checks for it (the DOS view's text reads included).
#include "pc/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "emulated_machine.h"
#include "headless/headless_frontend.h"
#include "host/key_event.h"
#include "sound.h"
#include "tests/support/scratch_drive.h"

namespace pc {
namespace {

struct ConsoleTest : ::testing::Test {
  host::HeadlessFrontend frontend;
  EmulatedMachine machine{frontend, {}};
  Console& console = machine.GetConsole();

  std::string Row(int row) const {
    std::string text;
    for (int x = 0; x < 80; ++x)
      text += static_cast<char>(machine.VideoMemory()[(row * 80 + x) * 2]);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

TEST_F(ConsoleTest, ColourOperations) {
  struct Case {
    uint8_t before;
    void (*op)(Console&);
    uint8_t after;
  } cases[] = {
      {0x17, [](Console& c) { c.SetForeground(14); }, 0x1E},
      {0x17, [](Console& c) { c.SetForeground(16 + 4); }, 0x94},
      {0x9E, [](Console& c) { c.SetForeground(7); }, 0x17},
      {0x07, [](Console& c) { c.SetBackground(9); }, 0x17},
      {0x8F, [](Console& c) { c.SetBackground(4); }, 0xCF},
      {0x1F, [](Console& c) { c.LowIntensity(); }, 0x17},
      {0x17, [](Console& c) { c.HighIntensity(); }, 0x1F},
  };
  for (const Case& c : cases) {
    console.TextAttribute = c.before;
    c.op(console);
    EXPECT_EQ(console.TextAttribute, c.after) << int(c.before);
  }
}

TEST_F(ConsoleTest, InitialiseTakesTheAttributeUnderTheCursorWithoutBlink) {
  machine.VideoMemory()[1] = 0x9C;
  console.Initialise();
  EXPECT_EQ(console.TextAttribute, 0x1C);
}

TEST_F(ConsoleTest, WriteHandlesControlBytesWrapAndScroll) {
  console.TextAttribute = 0x1F;
  console.Write("AB\bC\rD\nE");
  EXPECT_EQ(Row(0), "DC");
  EXPECT_EQ(Row(1), " E");
  EXPECT_EQ(machine.VideoMemory()[1], 0x1F);
  console.GotoXY(80, 25);
  console.Write("XY");  // X fills the last cell, Y wraps and scrolls
  EXPECT_EQ(Row(23).back(), 'X');
  EXPECT_EQ(Row(24), "Y");
  EXPECT_EQ(Row(0), " E");
  EXPECT_EQ(console.WhereX(), 2);
  EXPECT_EQ(console.WhereY(), 25);
}

TEST_F(ConsoleTest, GotoOutsideTheWindowIsIgnored) {
  console.GotoXY(10, 5);
  console.GotoXY(81, 1);
  console.GotoXY(1, 26);
  console.GotoXY(0, 3);
  EXPECT_EQ(console.WhereX(), 10);
  EXPECT_EQ(console.WhereY(), 5);
}

TEST_F(ConsoleTest, ClearWindowCoversRowsOneToTwentyFiveOnly) {
  machine.VideoMemory()[4000] = 'Z';
  console.TextAttribute = 0x40;
  console.ClearWindow();
  EXPECT_EQ(machine.VideoMemory()[3998], 0x20);
  EXPECT_EQ(machine.VideoMemory()[3999], 0x40);
  EXPECT_EQ(machine.VideoMemory()[4000], 'Z');
  EXPECT_EQ(console.WhereX(), 1);
}

TEST_F(ConsoleTest, ExtendedKeysReadAsZeroThenScanCode) {
  frontend.AddKeys(0, {0x4800, 0x1C0D});
  EXPECT_TRUE(console.KeyPressed());
  EXPECT_EQ(console.ReadKey(), 0);
  EXPECT_TRUE(console.KeyPressed());
  EXPECT_EQ(console.ReadKey(), 0x48);
  EXPECT_EQ(console.ReadKey(), 0x0D);
  EXPECT_FALSE(console.KeyPressed());
}

TEST_F(ConsoleTest, TypeAheadHoldsFifteenKeys) {
  std::vector<uint16_t> words;
  for (int i = 0; i < 20; ++i) words.push_back(static_cast<uint16_t>(0x1E00 | ('a' + i)));
  frontend.AddKeys(0, words);
  std::string typed;
  while (console.KeyPressed()) typed += static_cast<char>(console.ReadKey());
  EXPECT_EQ(typed, "abcdefghijklmno");
}

// Wherever the program is when the break comes, the effect is the same: the keys still
// waiting are thrown away, "^C" and a line end go to the write position, and the
// program ends with 255 through the exit chain. A wait is cut short when the break
// arrives (frame 5); a call that does not wait acts on a break already pending.
TEST_F(ConsoleTest, CtrlBreakIsActedOnAtEveryConsoleCall) {
  struct Case {
    const char* name;
    bool arrives_during_the_call;  // otherwise pending before it
    void (*call)(Console&);
  };
  const Case cases[] = {
      {"key read", true, [](Console& c) { c.ReadKey(); }},
      {"delay", true, [](Console& c) { c.Delay(60'000); }},
      {"bell's tone", true,
       [](Console& c) {
         c.Tone(2000);
         c.Delay(75'000);
       }},
      {"write", false, [](Console& c) { c.Write("never"); }},
      {"window clear", false, [](Console& c) { c.ClearWindow(); }},
  };
  for (const Case& c : cases) {
    host::HeadlessFrontend frontend;
    // The key after the break, in the same frame, is thrown away with it.
    frontend.SetKeys({{5, host::kCtrlBreakKey}, {5, {0x1E61}}});
    EmulatedMachine machine(frontend, {});
    Console& console = machine.GetConsole();
    int exit_chain_runs = 0;
    struct Hook {
      int* runs;
      void Run() { ++*runs; }
    } hook{&exit_chain_runs};
    machine.GetRuntime().ExitChain = Bind<&Hook::Run>(&hook);
    console.Write("ok");
    if (!c.arrives_during_the_call) machine.WaitUntil(FrameStart(5));
    const int code = machine.GetRuntime().Run(
        [&] {
          c.call(console);
          ADD_FAILURE() << c.name << " returned after Ctrl-Break";
        },
        [](const std::string&) {});
    EXPECT_EQ(code, 255) << c.name;
    EXPECT_EQ(exit_chain_runs, 1) << c.name;
    EXPECT_EQ(machine.Now(), FrameStart(5)) << c.name;
    std::string row;
    for (int x = 0; x < 4; ++x) row += static_cast<char>(machine.VideoMemory()[x * 2]);
    EXPECT_EQ(row, "ok^C") << c.name;
    EXPECT_EQ(console.WhereX(), 1) << c.name;
    EXPECT_EQ(console.WhereY(), 2) << c.name;
    EXPECT_TRUE(machine.GetKeyboard().Empty()) << c.name;
    EXPECT_FALSE(machine.GetKeyboard().BreakPending()) << c.name;
  }
}

TEST_F(ConsoleTest, DelayLetsVirtualTimePass) {
  console.Delay(75);
  EXPECT_EQ(machine.Now(), 75'000'000);
}

TEST(RuntimeTest, EscapingExceptionIsRuntimeError217AfterTheExitChain) {
  Runtime runtime;
  std::vector<std::string> events;
  struct Hook {
    std::vector<std::string>* events;
    void Run() { events->push_back("exit chain"); }
  } hook{&events};
  runtime.ExitChain = Bind<&Hook::Run>(&hook);
  const int code = runtime.Run([] { throw std::runtime_error("boom"); },
                               [&](const std::string& message) { events.push_back(message); });
  EXPECT_EQ(code, 217);
  EXPECT_EQ(events, (std::vector<std::string>{"exit chain", "Runtime error 217."}));
  EXPECT_TRUE(runtime.ExitChain.IsNil());
}

TEST(RuntimeTest, PendingIoErrorIsReadAndClearedAndNotOverwrittenBySuccess) {
  Runtime runtime;
  runtime.RecordIoError(3);
  runtime.RecordIoError(0);
  runtime.RecordIoError(2);
  EXPECT_EQ(runtime.TakeIoError(), 2);
  EXPECT_EQ(runtime.TakeIoError(), 0);
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

TEST(ConsoleBellTest, BellInOutputBeepsWithoutHoldingTheProgram) {
  host::HeadlessFrontend frontend;
  std::vector<int16_t> sound;
  frontend.OnSamples = [&](const int16_t* s, size_t n) { sound.insert(sound.end(), s, s + n); };
  EmulatedMachine machine(frontend, {});
  machine.GetConsole().Write("\a");
  EXPECT_EQ(machine.Now(), 0);
  machine.GetConsole().Delay(200);
  machine.Sound().RenderTo(machine.Now());
  const size_t tenth = SoundOutput::kSampleRate / 10;
  ASSERT_GE(sound.size(), 2 * tenth);
  auto loud = [&](size_t from, size_t to) {
    return std::count_if(sound.begin() + from, sound.begin() + to,
                         [](int16_t v) { return v != 0; });
  };
  EXPECT_EQ(loud(0, tenth - 10), static_cast<long>(tenth - 10));
  EXPECT_EQ(loud(tenth + 10, 2 * tenth), 0);
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

TEST(ConsoleBellTest, CtrlBreakDuringABellStopsItsTone) {
  host::HeadlessFrontend frontend;
  std::vector<int16_t> sound;
  frontend.OnSamples = [&](const int16_t* s, size_t n) { sound.insert(sound.end(), s, s + n); };
  frontend.SetKeys({{2, host::kCtrlBreakKey}});
  EmulatedMachine machine(frontend, {});
  Console& console = machine.GetConsole();
  const int code = machine.GetRuntime().Run(
      [&] {
        console.Tone(2000);
        console.Delay(75);
      },
      [](const std::string&) {});
  EXPECT_EQ(code, 255);
  EXPECT_EQ(machine.Now(), FrameStart(2));
  machine.Sound().RenderTo(machine.Now() + 50'000'000);
  const auto at_break =
      static_cast<size_t>(FrameStart(2) * SoundOutput::kSampleRate / kNsPerSecond);
  ASSERT_GE(sound.size(), at_break + 2000);
  auto loud = [&](size_t from, size_t to) {
    return std::count_if(sound.begin() + from, sound.begin() + to,
                         [](int16_t v) { return v != 0; });
  };
  EXPECT_EQ(loud(10, at_break - 10), static_cast<long>(at_break - 20));
  EXPECT_EQ(loud(at_break + 10, at_break + 2000), 0);
}

// A front-end that presses Ctrl-Break at its first input poll once armed: a break that
// comes while the program is busy without calling the console.
class BreakWhenArmed : public host::HeadlessFrontend {
 public:
  bool Armed = false;
  void PollInput(TimeNs now, Keyboard& keyboard) override {
    host::HeadlessFrontend::PollInput(now, keyboard);
    if (Armed && !pressed_) {
      pressed_ = true;
      host::PressKey(host::kCtrlBreakKey, keyboard);
    }
  }

 private:
  bool pressed_ = false;
};

// DOS checks for the break at its own calls: a text file of any length is read with
// the break acted on within a few kilobytes of its coming, as at a key read.
TEST(DosBreakTest, TextReadsActOnCtrlBreak) {
  const vuriduz::testing::ScratchDrive drive("vuriduz-read-");
  constexpr size_t kSize = 1 << 20, kArmedAt = 100'000;
  drive.Write("BIG.TXT", std::string(kSize, 'x'));
  BreakWhenArmed frontend;
  EmulatedMachine machine(frontend, MachineConfig{.Root = drive.Root()});
  Dos& dos = machine.GetDos();
  size_t read = 0;
  const int code = machine.GetRuntime().Run(
      [&] {
        TextFile file;
        dos.Reset(file, "BIG.TXT");
        while (dos.Read(file) == 'x') {
          if (++read == kArmedAt) frontend.Armed = true;
        }
        ADD_FAILURE() << "read to the end";
      },
      [](const std::string&) {});
  EXPECT_EQ(code, 255);
  EXPECT_GE(read, kArmedAt);
  EXPECT_LT(read, kArmedAt + 64 * 1024);
  EXPECT_EQ(machine.VideoMemory()[0], '^');
  EXPECT_TRUE(machine.GetKeyboard().Empty());
}

}  // namespace
}  // namespace pc
