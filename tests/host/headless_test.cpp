// vuriduz-headless as a process: its own failures are one line on stderr and status 2,
// whatever they are, and --help and --version answer on stdout.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "headless/headless_frontend.h"
#include "headless/key_script.h"
#include "host/version.h"
#include "pc/keyboard.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_drive.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// A pack's work takes no virtual time: the limit ends it by the host's time since the run
// began, as Ctrl-Break, once; a run within its limit is left alone.
TEST(HeadlessLimit, EndsPackWorkByTheHostsTime) {
  struct Case {
    pc::TimeNs limit;
    bool ended;
  };
  for (const Case c : {Case{0, true}, Case{3600 * pc::kNsPerSecond, false}}) {
    host::HeadlessFrontend frontend;
    frontend.SetLimit(c.limit);
    pc::Keyboard keyboard;
    frontend.WorkGoesOn(keyboard);
    EXPECT_EQ(keyboard.BreakPending(), c.ended) << c.limit;
    keyboard.ClearBreak();
    frontend.WorkGoesOn(keyboard);
    EXPECT_FALSE(keyboard.BreakPending()) << "pressed once";
  }
}

TEST(KeyScriptTest, WaitsMayAddUpTo2To31FramesAndNoFurther) {
  const struct {
    std::vector<std::string> scripts;  // given one after another, as --keys does
    bool ok;
    int64_t last_frame;
  } cases[] = {
      {{"wait:2147483648 esc"}, true, int64_t{1} << 31},
      {{"wait:1000000000 wait:1147483648 esc"}, true, int64_t{1} << 31},
      {{"wait:2147483649 esc"}, false, 0},
      {{"wait:2000000000 wait:200000000 esc"}, false, 0},
      {{"wait:2000000000 esc", "wait:200000000 esc"}, false, 0},
      {{"wait:99999999999999999999 esc"}, false, 0},
  };
  for (const auto& c : cases) {
    std::vector<ScriptedKey> keys;
    std::string error;
    bool ok = true;
    for (const std::string& script : c.scripts) ok = ok && ParseKeyScript(script, keys, &error);
    EXPECT_EQ(ok, c.ok) << c.scripts.front();
    if (ok) {
      EXPECT_EQ(keys.back().Frame, c.last_frame) << c.scripts.front();
    } else {
      EXPECT_NE(error, "") << c.scripts.front();
      EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
  }
}

class HeadlessProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { drive_.Write("root/pic.ans", "PICTURE"); }

  struct Result {
    int Code;
    std::string Out;
    std::vector<std::string> ErrorLines;
  };

  // Runs the program after `prelude` (shell commands that set up its current directory,
  // from the scratch directory) with `args` (shell words).
  Result Run(const std::string& prelude, const std::string& args) {
    const fs::path out = dir_ / "out.txt", err = dir_ / "err.txt";
    // The redirections come first, so that one in `args` wins.
    const std::string command =
        "cd " + dir_.string() + " && " + prelude + " exec " + std::string(VURIDUZ_BINARY_DIR) +
        "/host/headless/vuriduz-headless >" + out.string() + " 2>" + err.string() + " " + args;
    const int status = std::system(command.c_str());
    Result result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), {}};
    std::istringstream lines(Slurp(err));
    for (std::string line; std::getline(lines, line);) result.ErrorLines.push_back(line);
    return result;
  }
  static std::string Slurp(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  const vuriduz::testing::ScratchDrive drive_{"vuriduz-headless-"};
  const fs::path& dir_ = drive_.Root();
};

TEST_F(HeadlessProcessTest, HelpAndVersionAnswerOnStandardOutput) {
  const Result help = Run("", "--help");
  EXPECT_EQ(help.Code, 0);
  EXPECT_EQ(help.Out.rfind("usage: vuriduz-headless", 0), 0u) << help.Out;
  EXPECT_NE(help.Out.find("--version"), std::string::npos);
  EXPECT_TRUE(help.ErrorLines.empty());
  const Result version = Run("", "--root root --version --bogus");
  EXPECT_EQ(version.Code, 0);
  EXPECT_EQ(version.Out, std::string("vuriduz-headless ") + kVersion + "\n" + kFontNotice + "\n");
  EXPECT_TRUE(version.ErrorLines.empty());
}

// Both programs say which font they carry, with what its licence asks to be named.
TEST(Versions, BothProgramsNameTheFontTheyCarry) {
  const vuriduz::testing::ScratchDrive drive("vuriduz-version-");
  const struct {
    const char* Path;
    std::string Name;
  } programs[] = {{VURIDUZ_HEADLESS_PATH, "vuriduz-headless"}, {VURIDUZ_LIVE_PATH, "vuriduz"}};
  for (const auto& p : programs) {
    const std::string out = drive.Path("out").string(), err = drive.Path("err").string();
    EXPECT_EQ(vuriduz::testing::RunToExit({p.Path, "--version"}, out, err), 0) << p.Name;
    const std::string text = drive.Read("out");
    EXPECT_EQ(text.rfind(p.Name + " " + kVersion + "\n", 0), 0u) << text;
    for (const char* named : {"Px_IBM_VGA8", "Px_IBM_VGA9", "fonts-pc", "CC BY-SA 4.0"})
      EXPECT_NE(text.find(named), std::string::npos) << p.Name << ": " << named;
    EXPECT_EQ(drive.Read("err"), "") << p.Name;
  }
}

// Each failure of the runner's own: one line naming it, status 2, and no run (so no
// screen text on stdout) unless the failure came during it.
TEST_F(HeadlessProcessTest, OwnFailuresAreOneLineAndStatusTwo) {
  const struct {
    const char* name;
    std::string prelude;
    std::string args;
    size_t error_lines;
    const char* says;  // in the first line
    bool ran = false;
  } cases[] = {
      {"unknown option", "", "--bogus", 1, "unknown option --bogus"},
      {"option without its value", "", "--root root --limit", 1, "--limit needs a value"},
      {"bad frame file", "", "--dump x:y", 1, "--dump wants FRAME:FILE"},
      {"waits past 2^31 frames", "", "--keys 'wait:2000000000 wait:200000000 esc'", 1,
       "2147483648 frames"},
      {"deleted working directory", "mkdir gone && cd gone && rmdir ../gone &&",
       "--root \"$OLDPWD/root\" --limit 1", 1, "current directory"},
      {"outputs that can't be made, one line each", "",
       "--root root --cwd root --limit 1 --screen 5:nowhere/s.txt --wav root --dump 1:d", 2,
       "nowhere/s.txt"},
      {"an output that is no file", "", "--root root --cwd root --limit 1 --dump 1:/dev/full", 1,
       "cannot write /dev/full: not a regular file"},
      {"standard output that fails", "", "--root root --cwd root --limit 1 >/dev/full", 1,
       "standard output"},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.prelude, c.args);
    EXPECT_EQ(r.Code, 2) << c.name;
    ASSERT_EQ(r.ErrorLines.size(), c.error_lines) << c.name << ": " << Slurp(dir_ / "err.txt");
    EXPECT_EQ(r.ErrorLines[0].rfind("vuriduz-headless: ", 0), 0u) << r.ErrorLines[0];
    EXPECT_NE(r.ErrorLines[0].find(c.says), std::string::npos) << c.name << ": " << r.ErrorLines[0];
    EXPECT_EQ(r.Out != "", c.ran) << c.name;
  }
  // The output that could be made went again: a failed run leaves nothing behind.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "d"));
}

TEST_F(HeadlessProcessTest, DeletedWorkingDirectoryIsNoFailureWithCwd) {
  // Paths from a deleted directory lead nowhere: these are absolute.
  const Result r = Run("mkdir gone && cd gone && rmdir ../gone &&",
                       "--root \"$OLDPWD/root\" --cwd \"$OLDPWD/root\" --limit 1 -- pic.ans");
  // The time limit ends the viewing as Ctrl-Break does: "^C" over the picture's start.
  EXPECT_EQ(r.Code, 255);
  EXPECT_EQ(r.Out, "^CCTURE\n");
  EXPECT_TRUE(r.ErrorLines.empty());
}

}  // namespace
}  // namespace host
