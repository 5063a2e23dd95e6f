// The shell end to end: start-up's reading of the parameter, the single-file path, the
// ways out and what each leaves on the screen.
#include "shell/program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "emulated_machine.h"
#include "headless/headless_run.h"
#include "host/key_event.h"
#include "host/screen_text.h"
#include "tests/pc/fifo_watchdog.h"
#include "tests/support/param_names.h"
#include "tests/support/program_rig.h"
#include "tests/support/scratch_drive.h"

namespace vuriduz {
namespace {

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drive_.Write("art/one.ans", "\x1b[1;31mRED\r\nsecond line\r\n");
    drive_.Write("art/two.ans", "TWO");
    drive_.Write("art/picture", "no extension");
    drive_.Write("art/sub/deep.ans", "DEEP");
  }

  struct Outcome {
    int Code;
    std::string LastScreen;              // what the run leaves on the terminal
    std::vector<std::string> ShownRows;  // the rows of frame 10
  };

  // A headless run from `cwd` (below the root) with the given keys and arguments.
  Outcome Run(const std::string& keys, std::vector<std::string> arguments,
              const std::string& cwd = "art", double limit_seconds = 60) {
    host::HeadlessOptions options;
    options.Root = drive_.Root();
    options.Cwd = drive_.Path(cwd);
    std::string error;
    EXPECT_TRUE(host::ParseKeyScript(keys, options.Keys, &error)) << error;
    options.Arguments = std::move(arguments);
    options.LimitSeconds = limit_seconds;
    options.Screens.push_back({10, drive_.Path("screen.txt")});
    std::ostringstream out, errors;
    Outcome outcome{host::RunHeadless(options, RunProgram, out, errors), out.str(), {}};
    EXPECT_EQ(errors.str(), "");
    std::istringstream in(drive_.Read("screen.txt"));
    for (std::string row; std::getline(in, row);) outcome.ShownRows.push_back(row);
    return outcome;
  }
  static std::string Start(const Outcome& o, size_t row, size_t length) {
    return row < o.ShownRows.size() ? o.ShownRows[row].substr(0, length) : "";
  }

  testing::ScratchDrive drive_{"vuriduz-shell-"};
};

TEST_F(ProgramTest, SingleFileIsShownAndEscEndsWithoutBanner) {
  const Outcome o = Run("wait:20 esc", {"one.ans"});
  EXPECT_EQ(o.Code, 0);
  EXPECT_EQ(Start(o, 0, 3), "RED");
  EXPECT_EQ(Start(o, 1, 11), "second line");
  // The mode set of the shut-down cleared the screen; nothing was written after it.
  EXPECT_EQ(o.LastScreen, "");
}

TEST_F(ProgramTest, BrowserThenViewerThenBackAndEscLeavesTheBanner) {
  // The list of art/: "..", SUB, ONE.ANS, PICTURE, TWO.ANS, then the drives.
  const Outcome o = Run("wait:15 down down enter wait:10 esc wait:10 esc", {});
  EXPECT_EQ(o.Code, 0);
  EXPECT_EQ(o.LastScreen, "Vuriduz - ANSI art viewer\n");
}

TEST_F(ProgramTest, HostNamesDosCannotTypeReachTheProgramByTheirAliases) {
  drive_.Write("art/a-long-picture-name.ans", "LONG");
  for (const std::string argument : {"a-long-picture-name.ans", "../art/a-long-picture-name.ans"}) {
    const Outcome o = Run("wait:20 esc", {argument});
    EXPECT_EQ(o.Code, 0) << argument;
    EXPECT_EQ(Start(o, 0, 4), "LONG") << argument;
  }
}

TEST_F(ProgramTest, MaskMatchingOneFileViewsThatFile) {
  const Outcome o = Run("wait:20 esc", {"ART\\SUB\\*.ANS"}, ".");
  EXPECT_EQ(o.Code, 0);
  EXPECT_EQ(Start(o, 0, 4), "DEEP");
}

TEST_F(ProgramTest, CtrlBreakEndsWith255AndCaretC) {
  const Outcome o = Run("wait:5 ctrl-break", {"ONE.ANS"});
  EXPECT_EQ(o.Code, 255);
  EXPECT_NE(o.LastScreen.find("^C"), std::string::npos) << o.LastScreen;
}

TEST_F(ProgramTest, TimeLimitEndsTheRunAsCtrlBreakDoes) {
  EXPECT_EQ(Run("", {"ONE.ANS"}, "art", 2).Code, 255);
}

// Runs that must look inside: the machine's end time, frames seen as they begin, a
// front-end of the test's own. The same pieces as RunHeadless puts together.
struct DirectOutcome {
  int Code;
  pc::TimeNs End;
  std::string LastScreen;
  std::map<int64_t, std::string> Screens;  // the frames asked for, rows ended by line ends
};

class HostileInputTest : public ProgramTest {
 protected:
  DirectOutcome RunOn(host::HeadlessFrontend& frontend, std::vector<std::string> arguments,
                      const std::string& cwd, std::set<int64_t> screen_frames = {},
                      std::function<void(int64_t)> at_frame = {}) {
    DirectOutcome outcome{};
    frontend.OnFrame = [&](int64_t frame, const pc::DisplayState& display) {
      if (at_frame) at_frame(frame);
      if (!screen_frames.count(frame)) return;
      for (const std::string& row : host::ScreenText(display)) outcome.Screens[frame] += row + "\n";
    };
    pc::MachineConfig config;
    config.Root = drive_.Root();
    config.Cwd = drive_.Path(cwd);
    config.Arguments = std::move(arguments);
    pc::EmulatedMachine machine(frontend, config);
    if (memory_) *memory_ = machine.VideoMemory();
    outcome.Code = RunProgram(machine);
    outcome.End = machine.Now();
    outcome.LastScreen = host::LastScreenText(machine.CurrentDisplay());
    return outcome;
  }
  static std::vector<host::ScriptedKey> Keys(const std::string& script) {
    std::vector<host::ScriptedKey> keys;
    std::string error;
    EXPECT_TRUE(host::ParseKeyScript(script, keys, &error)) << error;
    return keys;
  }
  const uint8_t** memory_ = nullptr;  // where RunOn leaves the machine's video memory
};

// 100,000 bells hold the loader for 7,500 s of tones; the break and the time limit both
// end it within 0.2 s of their time, in the middle of a bell.
TEST_F(HostileInputTest, BellsAreEndedByCtrlBreakAndByTheTimeLimit) {
  drive_.Write("art/bells.ans", std::string(100'000, '\a'));
  const struct {
    const char* name;
    const char* keys;
    pc::TimeNs limit;
    pc::TimeNs ends_at;
  } cases[] = {
      {"Ctrl-Break", "wait:70 ctrl-break", 60 * pc::kNsPerSecond, pc::FrameStart(70)},
      {"--limit 10", "", 10 * pc::kNsPerSecond, 10 * pc::kNsPerSecond},
  };
  for (const auto& c : cases) {
    host::HeadlessFrontend frontend;
    frontend.SetKeys(Keys(c.keys));
    frontend.SetLimit(c.limit);
    const DirectOutcome o = RunOn(frontend, {"bells.ans"}, "art");
    EXPECT_EQ(o.Code, 255) << c.name;
    EXPECT_GE(o.End, c.ends_at) << c.name;
    EXPECT_LT(o.End, c.ends_at + pc::kNsPerSecond / 5) << c.name;
    EXPECT_NE(o.LastScreen.find("^C"), std::string::npos) << c.name;
  }
}

// A front-end that presses Ctrl-Break at the first input poll at which `When` holds.
class BreakingFrontend : public host::HeadlessFrontend {
 public:
  std::function<bool()> When;
  void PollInput(pc::TimeNs now, pc::Keyboard& keyboard) override {
    host::HeadlessFrontend::PollInput(now, keyboard);
    if (!pressed_ && When && When()) {
      pressed_ = true;
      host::PressKey(host::kCtrlBreakKey, keyboard);
    }
  }

 private:
  bool pressed_ = false;
};

// Ten megabytes that never reach the row limit (form feeds are dropped) are read with
// the break checked as they go: pressed once the first line is drawn, it ends the load
// long before the last line, which is never drawn.
TEST_F(HostileInputTest, CtrlBreakEndsALoadThatNeverReachesTheRowLimit) {
  drive_.Write("art/endless.ans", "PARTLY DRAWN\r\n" + std::string(10 << 20, '\x0c') + "NEVER");
  const uint8_t* memory = nullptr;
  memory_ = &memory;
  BreakingFrontend frontend;
  frontend.When = [&] { return memory != nullptr && memory[0] == 'P' && memory[2] == 'A'; };
  const DirectOutcome o = RunOn(frontend, {"endless.ans"}, "art");
  EXPECT_EQ(o.Code, 255);
  // "^C" goes to the console's write position, over the picture's first cells.
  EXPECT_EQ(o.LastScreen.substr(0, 12), "^CRTLY DRAWN") << o.LastScreen;
  EXPECT_EQ(o.LastScreen.find("NEVER"), std::string::npos) << o.LastScreen;
}

// FIFOs and links to them, where the program meets names: the single-file path, the
// browser's list, its SAUCE probe and the viewer. A link whose target becomes a FIFO
// while the program runs stays in the cached listing (its directory did not change):
// probed again when the browser comes back to the directory, and opened from the list,
// it fails as a directory does and shows an empty picture. Nothing blocks.
TEST_F(HostileInputTest, FifosNeverBlockTheViewerOrTheProbe) {
  drive_.MakeDir("pipes/sub");
  drive_.MakeDir("store");
  drive_.Write("pipes/a.ans", "A");
  drive_.Write("store/later.ans", "LATER");
  ASSERT_EQ(::mkfifo((drive_.Path("pipes/pipe.ans")).c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((drive_.Path("store/fifo")).c_str(), 0600), 0);
  std::filesystem::create_symlink("../store/fifo", drive_.Path("pipes/fifolink.ans"));
  std::filesystem::create_symlink("../store/later.ans", drive_.Path("pipes/later.ans"));
  testing::FifoWatchdog watchdog(
      {drive_.Path("pipes/pipe.ans"), drive_.Path("store/fifo"), drive_.Path("store/later.ans")});

  // Not listed, so not one file: the mask path lists what matches (nothing but the
  // directories).
  for (const std::string argument : {"pipe.ans", "fifolink.ans"}) {
    host::HeadlessFrontend frontend;
    frontend.SetKeys(Keys("wait:20 esc"));
    frontend.SetLimit(20 * pc::kNsPerSecond);
    const DirectOutcome o = RunOn(frontend, {argument}, "pipes", {15});
    EXPECT_EQ(o.Code, 0) << argument;
    const std::string& list = o.Screens.at(15);
    EXPECT_NE(list.find("SUB"), std::string::npos) << argument << list;
    EXPECT_EQ(list.find("PIPE"), std::string::npos) << argument << list;
    EXPECT_EQ(list.find("FIFOLINK"), std::string::npos) << argument << list;
  }

  // The list of pipes/: "..", SUB, A.ANS, LATER.ANS. Into SUB and back (a new scan and
  // a new probe, after the target became a FIFO at frame 25), then LATER.ANS opened.
  host::HeadlessFrontend frontend;
  frontend.SetKeys(
      Keys("wait:20 down enter wait:10 enter wait:10 down down down enter "
           "wait:20 esc wait:20 esc"));
  frontend.SetLimit(20 * pc::kNsPerSecond);
  const DirectOutcome o = RunOn(frontend, {}, "pipes", {15, 55, 75}, [&](int64_t frame) {
    if (frame != 25) return;
    std::filesystem::remove(drive_.Path("store/later.ans"));
    ASSERT_EQ(::mkfifo((drive_.Path("store/later.ans")).c_str(), 0600), 0);
  });
  EXPECT_EQ(o.Code, 0);
  EXPECT_EQ(o.LastScreen, "Vuriduz - ANSI art viewer\n");
  for (const int64_t frame : {15, 75}) {
    const std::string& list = o.Screens.at(frame);
    EXPECT_NE(list.find("LATER.ANS"), std::string::npos) << frame << list;
    EXPECT_EQ(list.find("PIPE"), std::string::npos) << frame << list;
  }
  EXPECT_EQ(o.Screens.at(55).find_first_not_of(" \n"), std::string::npos) << o.Screens.at(55);
  EXPECT_FALSE(watchdog.Fired()) << "an open blocked on a FIFO";
}

// StartUp on its own: what the parameter makes of the mask and the directory.
struct StartUpCase {
  std::string parameter;
  std::string mask;
  std::string directory;  // current directory after StartUp
  uint16_t pending;       // the error left for ScanDirectory
  friend void PrintTo(const StartUpCase& c, std::ostream* os) { *os << '"' << c.parameter << '"'; }
};

class StartUpTest : public ProgramTest, public ::testing::WithParamInterface<StartUpCase> {};

TEST_P(StartUpTest, DerivesMaskAndDirectory) {
  const StartUpCase& c = GetParam();
  testing::RigOptions options;
  if (!c.parameter.empty()) options.Arguments = {c.parameter};
  testing::ProgramRig rig(drive_, options);
  rig.StartUp();
  EXPECT_EQ(rig.program.Shell.FileMask.Str(), c.mask);
  EXPECT_EQ(rig.machine.GetDos().GetDir(0), c.directory);
  EXPECT_EQ(rig.machine.GetRuntime().TakeIoError(), c.pending);
  EXPECT_EQ(rig.program.Shell.StartDirectory.Str(), "C:\\");
  EXPECT_EQ(rig.program.Shell.LastDrive, 'C');
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, StartUpTest,
    ::testing::Values(
        StartUpCase{"", "*.*", "C:\\", 0}, StartUpCase{"ART\\*.ANS", "*.ANS", "C:\\ART", 0},
        StartUpCase{"C:\\ART\\*.ANS", "*.ANS", "C:\\ART", 0},
        StartUpCase{"C:\\ART\\*.TXT", "*.TXT", "C:\\ART", 0},
        StartUpCase{"ART", "ART.*", "C:\\", 0}, StartUpCase{"ART\\", "*.*", "C:\\ART", 0},
        StartUpCase{"C:", "*.*", "C:\\", 0},
        StartUpCase{"LONGFILENAME.TEXT", "LONGFILE.TEX", "C:\\", 0},
        StartUpCase{"A.B.C", "A.B.C", "C:\\", 0}, StartUpCase{"NOWHERE\\*.ANS", "*.ANS", "C:\\", 3},
        StartUpCase{"Q:\\*.*", "*.*", "C:\\", 15}, StartUpCase{"*.ANS ONE.ANS", "*.ANS", "C:\\", 0},
        StartUpCase{".", "*.", "C:\\", 0}, StartUpCase{"..", "*..", "C:\\", 0}),
    testing::NamedBy([](const StartUpCase& c) { return c.parameter; }));

}  // namespace
}  // namespace vuriduz
