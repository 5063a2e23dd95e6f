// The shell end to end: start-up's reading of the parameter, the single-file path, the
// ways out and what each leaves on the screen.
#include "shell/program.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/core/headless_frontend.h"
#include "host/core/headless_run.h"
#include "pc/machine.h"

namespace vuriduz {
namespace {

namespace fs = std::filesystem;

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vuriduz-shell-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "art" / "sub");
    Write("art/one.ans", "\x1b[1;31mRED\r\nsecond line\r\n");
    Write("art/two.ans", "TWO");
    Write("art/picture", "no extension");
    Write("art/sub/deep.ans", "DEEP");
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& relative, const std::string& bytes) {
    std::ofstream(root_ / relative, std::ios::binary) << bytes;
  }

  // A headless run in art/ with the given keys and arguments.
  int Run(const std::string& keys, std::vector<std::string> arguments, std::string* screen) {
    host::HeadlessOptions options;
    options.Root = root_;
    options.Cwd = root_ / "art";
    std::string error;
    EXPECT_TRUE(host::ParseKeyScript(keys, options.Keys, &error)) << error;
    options.Arguments = std::move(arguments);
    options.LimitSeconds = 60;
    std::ostringstream out, errors;
    const int code = host::RunHeadless(options, RunProgram, out, errors);
    EXPECT_EQ(errors.str(), "");
    if (screen) *screen = out.str();
    return code;
  }

  fs::path root_;
};

TEST_F(ProgramTest, SingleFileIsShownAndEscEndsWithoutBanner) {
  host::HeadlessOptions options;
  std::string screen;
  EXPECT_EQ(Run("wait:10 esc", {"ONE.ANS"}, &screen), 0);
  // The mode set of the shut-down cleared the screen; nothing was written after it.
  EXPECT_EQ(screen, "");
}

TEST_F(ProgramTest, SingleFileViewShowsThePicture) {
  host::HeadlessOptions options;
  options.Root = root_;
  options.Cwd = root_ / "art";
  options.Arguments = {"one.ans"};
  ASSERT_TRUE(host::ParseKeyScript("wait:20 esc", options.Keys, nullptr));
  options.Screens.push_back({10, root_ / "screen.txt"});
  std::ostringstream out, errors;
  EXPECT_EQ(host::RunHeadless(options, RunProgram, out, errors), 0);
  std::ifstream in(root_ / "screen.txt");
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(first.substr(0, 3), "RED");
  EXPECT_EQ(second.substr(0, 11), "second line");
}

TEST_F(ProgramTest, HostNamesDosCannotTypeReachTheProgramByTheirAliases) {
  Write("art/a-long-picture-name.ans", "LONG");
  for (const std::string argument : {"a-long-picture-name.ans", "../art/a-long-picture-name.ans"}) {
    host::HeadlessOptions options;
    options.Root = root_;
    options.Cwd = root_ / "art";
    options.Arguments = {argument};
    ASSERT_TRUE(host::ParseKeyScript("wait:20 esc", options.Keys, nullptr));
    options.Screens.push_back({10, root_ / "screen.txt"});
    std::ostringstream out, errors;
    EXPECT_EQ(host::RunHeadless(options, RunProgram, out, errors), 0);
    std::ifstream in(root_ / "screen.txt");
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first.substr(0, 4), "LONG") << argument;
  }
}

TEST_F(ProgramTest, CtrlBreakEndsWith255AndCaretC) {
  std::string screen;
  EXPECT_EQ(Run("wait:5 ctrl-break", {"ONE.ANS"}, &screen), 255);
  EXPECT_NE(screen.find("^C"), std::string::npos) << screen;
}

TEST_F(ProgramTest, TimeLimitEndsTheRunAsCtrlBreakDoes) {
  host::HeadlessOptions options;
  options.Root = root_;
  options.Cwd = root_ / "art";
  options.Arguments = {"ONE.ANS"};
  options.LimitSeconds = 2;
  std::ostringstream out, errors;
  EXPECT_EQ(host::RunHeadless(options, RunProgram, out, errors), 255);
}

// StartUp on its own: what the parameter makes of the mask and the directory.
struct StartUpCase {
  std::string parameter;
  std::string mask;
  std::string directory;  // current directory after StartUp
  uint16_t pending;       // the error left for ScanDirectory
};

class StartUpTest : public ProgramTest, public ::testing::WithParamInterface<StartUpCase> {};

TEST_P(StartUpTest, DerivesMaskAndDirectory) {
  const StartUpCase& c = GetParam();
  host::HeadlessFrontend frontend;
  pc::MachineConfig config;
  config.Root = root_;
  config.Cwd = root_;
  if (!c.parameter.empty()) config.Arguments = {c.parameter};
  pc::Machine machine(frontend, config);
  Program program(machine);
  program.StartUp();
  EXPECT_EQ(program.Shell.FileMask.Str(), c.mask);
  EXPECT_EQ(machine.GetDos().GetDir(0), c.directory);
  EXPECT_EQ(machine.GetRuntime().TakeIoError(), c.pending);
  EXPECT_EQ(program.Shell.StartDirectory.Str(), "C:\\");
  EXPECT_EQ(program.Shell.LastDrive, 'C');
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
        StartUpCase{".", "*.", "C:\\", 0}, StartUpCase{"..", "*..", "C:\\", 0}));

TEST_F(ProgramTest, MaskMatchingOneFileViewsThatFile) {
  host::HeadlessOptions options;
  options.Root = root_;
  options.Cwd = root_;
  options.Arguments = {"ART\\SUB\\*.ANS"};
  ASSERT_TRUE(host::ParseKeyScript("wait:20 esc", options.Keys, nullptr));
  options.Screens.push_back({10, root_ / "screen.txt"});
  std::ostringstream out, errors;
  EXPECT_EQ(host::RunHeadless(options, RunProgram, out, errors), 0);
  std::ifstream in(root_ / "screen.txt");
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first.substr(0, 4), "DEEP");
}

}  // namespace
}  // namespace vuriduz
