// vuriduz-headless's command line and key script: what each option sets, where the
// options end, and the one line each mistake gets, from the parser and from the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "headless/headless_run.h"
#include "headless/key_script.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_drive.h"

namespace host {
namespace {

using Args = std::vector<std::string>;

TEST(HeadlessOptions, EachOptionLandsInItsField) {
  HeadlessOptions o;
  std::string error;
  ASSERT_TRUE(ParseHeadlessArgs(
      {"--root",   "/r",       "--cwd",    "/r/art",  "--keys",   "down wait:2 esc",
       "--dump",   "5:m.bin",  "--screen", "0:s.txt", "--screen", "7:t.txt",
       "--image",  "12:i.ppm", "--ports",  "p.txt",   "--wav",    "w.wav",
       "--no-opl", "--limit",  "2.5",      "--",      "A.ANS",    "B"},
      o, &error))
      << error;
  EXPECT_EQ(o.Root, "/r");
  EXPECT_EQ(o.Cwd, "/r/art");
  ASSERT_EQ(o.Keys.size(), 2u);
  EXPECT_EQ(o.Keys[1].Frame, 2);
  ASSERT_EQ(o.Dumps.size(), 1u);
  EXPECT_EQ(o.Dumps[0].Frame, 5);
  EXPECT_EQ(o.Dumps[0].File, "m.bin");
  ASSERT_EQ(o.Screens.size(), 2u);
  EXPECT_EQ(o.Screens[1].Frame, 7);
  EXPECT_EQ(o.Screens[1].File, "t.txt");
  ASSERT_EQ(o.Images.size(), 1u);
  EXPECT_EQ(o.Images[0].File, "i.ppm");
  EXPECT_EQ(o.PortsFile, "p.txt");
  EXPECT_EQ(o.WavFile, "w.wav");
  EXPECT_TRUE(o.NoOpl);
  EXPECT_EQ(o.LimitSeconds, 2.5);
  EXPECT_EQ(o.Arguments, (Args{"A.ANS", "B"}));
}

TEST(HeadlessOptions, OptionsEndAtDoubleDashOrTheFirstArgument) {
  const struct {
    Args args;
    Args arguments;
  } cases[] = {
      {{}, {}},
      {{"--"}, {}},
      {{"PIC.ANS"}, {"PIC.ANS"}},
      {{"--no-opl", "PIC.ANS", "--limit", "5"}, {"PIC.ANS", "--limit", "5"}},
      {{"--", "--limit", "5"}, {"--limit", "5"}},
      {{"--", "--"}, {"--"}},
      {{"-", "x"}, {"-", "x"}},  // one dash is an argument
      {{"-x", "--no-opl"}, {"-x", "--no-opl"}},
      {{"--keys", "esc", "*.ANS"}, {"*.ANS"}},
  };
  for (const auto& c : cases) {
    HeadlessOptions o;
    std::string error;
    EXPECT_TRUE(ParseHeadlessArgs(c.args, o, &error)) << error;
    EXPECT_EQ(o.Arguments, c.arguments) << ::testing::PrintToString(c.args);
  }
}

TEST(HeadlessOptions, RepeatedKeysContinueFromTheLastKeysFrame) {
  HeadlessOptions o;
  ASSERT_TRUE(ParseHeadlessArgs({"--keys", "wait:3 down", "--keys", "wait:2 up"}, o, nullptr));
  ASSERT_EQ(o.Keys.size(), 2u);
  EXPECT_EQ(o.Keys[0].Frame, 3);
  EXPECT_EQ(o.Keys[1].Frame, 5);
  // One script run after the other: a wait that ends the first holds before the second.
  HeadlessOptions trailing;
  ASSERT_TRUE(ParseHeadlessArgs({"--keys", "down wait:4", "--keys", "up"}, trailing, nullptr));
  ASSERT_EQ(trailing.Keys.size(), 2u);
  EXPECT_EQ(trailing.Keys[1].Frame, 4);
}

// The messages as the program prints them after "vuriduz-headless: ".
struct BadCommandLine {
  Args args;
  std::string message;
};

const BadCommandLine kBadCommandLines[] = {
    {{"--bogus", "1"}, "unknown option --bogus"},
    {{"--ROOT", "/"}, "unknown option --ROOT"},
    {{"---", "x"}, "unknown option ---"},
    {{"--root"}, "--root needs a value"},
    {{"--cwd"}, "--cwd needs a value"},
    {{"--keys"}, "--keys needs a value"},
    {{"--dump"}, "--dump needs a value"},
    {{"--screen"}, "--screen needs a value"},
    {{"--image"}, "--image needs a value"},
    {{"--ports"}, "--ports needs a value"},
    {{"--wav"}, "--wav needs a value"},
    {{"--limit"}, "--limit needs a value"},
    {{"--no-opl", "--root"}, "--root needs a value"},
    {{"--dump", "12"}, "--dump wants FRAME:FILE, not 12"},
    {{"--dump", ":m.bin"}, "--dump wants FRAME:FILE, not :m.bin"},
    {{"--dump", "12:"}, "--dump wants FRAME:FILE, not 12:"},
    {{"--screen", "-1:s.txt"}, "--screen wants FRAME:FILE, not -1:s.txt"},
    {{"--screen", "x:s.txt"}, "--screen wants FRAME:FILE, not x:s.txt"},
    {{"--image", "1x:i.ppm"}, "--image wants FRAME:FILE, not 1x:i.ppm"},
    {{"--image", " 1:i.ppm"}, "--image wants FRAME:FILE, not  1:i.ppm"},
    {{"--image", "99999999999999999999:i.ppm"},
     "--image wants FRAME:FILE, not 99999999999999999999:i.ppm"},
    {{"--limit", "0"}, "--limit wants a number of seconds, not 0"},
    {{"--limit", "-5"}, "--limit wants a number of seconds, not -5"},
    {{"--limit", "3s"}, "--limit wants a number of seconds, not 3s"},
    {{"--limit", ""}, "--limit wants a number of seconds, not "},
    {{"--limit", "nan"}, "--limit wants a number of seconds, not nan"},
    {{"--limit", "inf"}, "--limit wants a number of seconds, not inf"},
    {{"--limit", "1e8"}, "--limit wants a number of seconds, not 1e8"},
    {{"--baud"}, "--baud needs a value"},
    {{"--baud", "0"}, "--baud wants a whole number from 1 to 100000000, not 0"},
    {{"--baud", "-9600"}, "--baud wants a whole number from 1 to 100000000, not -9600"},
    {{"--baud", "+9600"}, "--baud wants a whole number from 1 to 100000000, not +9600"},
    {{"--baud", "fast"}, "--baud wants a whole number from 1 to 100000000, not fast"},
    {{"--baud", ""}, "--baud wants a whole number from 1 to 100000000, not "},
    {{"--baud", "9600.5"}, "--baud wants a whole number from 1 to 100000000, not 9600.5"},
    {{"--baud", "1e4"}, "--baud wants a whole number from 1 to 100000000, not 1e4"},
    {{"--baud", " 9600"}, "--baud wants a whole number from 1 to 100000000, not  9600"},
    {{"--baud", "100000001"}, "--baud wants a whole number from 1 to 100000000, not 100000001"},
    {{"--baud", "99999999999999999999"},
     "--baud wants a whole number from 1 to 100000000, not 99999999999999999999"},
    {{"--keys", "down bogus"}, "unknown key in key script: bogus"},
    {{"--video", "run.avi"},
     "--video wants a name ending in .mkv, .webm, .mp4, .png, .gif, not run.avi"},
    {{"--video", "run"}, "--video wants a name ending in .mkv, .webm, .mp4, .png, .gif, not run"},
    {{"--video", ".mkv"}, "--video wants a name ending in .mkv, .webm, .mp4, .png, .gif, not .mkv"},
    {{"--video"}, "--video needs a value"},
    {{"--play-vgm", "a.vgm", "--wav", "a.wav", "--video", "a.mkv"},
     "--video records a run, and --play-vgm makes none"},
    {{"--keys", "wait:x"}, "bad wait in key script: wait:x"},
};

TEST(HeadlessOptions, MistakesGetOneMessage) {
  for (const BadCommandLine& c : kBadCommandLines) {
    HeadlessOptions o;
    std::string error;
    EXPECT_FALSE(ParseHeadlessArgs(c.args, o, &error)) << ::testing::PrintToString(c.args);
    EXPECT_EQ(error, c.message) << ::testing::PrintToString(c.args);
    EXPECT_FALSE(ParseHeadlessArgs(c.args, o, nullptr)) << "no place for the message";
  }
}

TEST(HeadlessOptions, EveryPositiveLineSpeedUpToTheFastestIsTaken) {
  HeadlessOptions unset;
  EXPECT_EQ(unset.Baud, 0u) << "off unless asked for";
  for (const uint32_t baud : {300u, 1200u, 2400u, 9600u, 14400u, 19200u, 28800u, 33600u, 57600u,
                              115200u, 1u, 110u, 31250u, 100000000u}) {
    HeadlessOptions o;
    std::string error;
    EXPECT_TRUE(ParseHeadlessArgs({"--baud", std::to_string(baud), "PIC.ANS"}, o, &error))
        << baud << ": " << error;
    EXPECT_EQ(o.Baud, baud);
    EXPECT_EQ(o.Arguments, (Args{"PIC.ANS"}));
  }
}

TEST(HeadlessOptions, LimitsAtTheEdgesAreTaken) {
  for (const std::string limit : {"1e7", "0.001", "10000000", "1e-9"}) {
    HeadlessOptions o;
    std::string error;
    EXPECT_TRUE(ParseHeadlessArgs({"--limit", limit}, o, &error)) << limit << ": " << error;
  }
}

// The program itself: the message on one line of stderr, nothing on stdout, status 2.
TEST(HeadlessProgram, AMistakeIsOneLineAndStatus2) {
  const vuriduz::testing::ScratchDrive scratch("vuriduz-options-");
  const std::string out = scratch.Path("out").string(), err = scratch.Path("err").string();
  for (const BadCommandLine& c : kBadCommandLines) {
    std::vector<std::string> words = {VURIDUZ_HEADLESS_PATH};
    words.insert(words.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(vuriduz::testing::RunToExit(words, out, err), 2) << c.message;
    EXPECT_EQ(scratch.Read("out"), "") << c.message;
    EXPECT_EQ(scratch.Read("err"),
              "vuriduz-headless: " + c.message + " (--help lists the options)\n");
  }
}

// What the run cannot do refuses it in one line, before the program starts, and leaves
// no file behind: a root or working directory that is not there, an output that is no
// file (a FIFO nobody reads would hold the run past its limit).
TEST(HeadlessProgram, ARunThatCannotBeMadeIsRefusedAndLeavesNothing) {
  const vuriduz::testing::ScratchDrive scratch("vuriduz-refused-");
  const std::string root = scratch.Root().string();
  const std::string fifo = scratch.Path("fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string dump = scratch.Path("dump.bin").string();
  const struct {
    Args args;
    std::string message;
  } cases[] = {
      {{"--root", root + "/gone"}, "--root " + root + "/gone is no directory"},
      {{"--root", root, "--cwd", root + "/gone"}, "--cwd " + root + "/gone is no directory"},
      {{"--root", root, "--cwd", root, "--dump", "5:" + dump, "--wav", fifo},
       "cannot write " + fifo + ": not a regular file"},
      {{"--root", root, "--cwd", root, "--dump", "5:" + dump, "--ports", root},
       "cannot write " + root + ": Is a directory"},
  };
  const std::string out = scratch.Path("out").string(), err = scratch.Path("err").string();
  for (const auto& c : cases) {
    std::vector<std::string> words = {VURIDUZ_HEADLESS_PATH};
    words.insert(words.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(vuriduz::testing::RunToExit(words, out, err), 2) << c.message;
    EXPECT_EQ(scratch.Read("err"), "vuriduz-headless: " + c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(dump)) << c.message;
  }
  // /dev/null takes what it is given.
  EXPECT_EQ(vuriduz::testing::RunToExit({VURIDUZ_HEADLESS_PATH, "--root", root, "--cwd", root,
                                         "--wav", "/dev/null", "--limit", "1"},
                                        out, err),
            255);
}

struct Key {
  int64_t frame;
  uint16_t word;  // 0xFFFF: Ctrl-Break
  bool operator==(const Key&) const = default;
  friend void PrintTo(const Key& k, std::ostream* os) {
    *os << std::hex << k.word << std::dec << "@" << k.frame;
  }
};

TEST(KeyScript, WordsBecomeKeysAtTheirFrames) {
  const struct {
    const char* script;
    std::vector<Key> keys;
  } cases[] = {
      {"", {}},
      {" \t\r\n ", {}},
      {"esc enter space tab bksp",
       {{0, 0x011B}, {0, 0x1C0D}, {0, 0x3920}, {0, 0x0F09}, {0, 0x0E08}}},
      {"up down left right pgup pgdn home end",
       {{0, 0x4800},
        {0, 0x5000},
        {0, 0x4B00},
        {0, 0x4D00},
        {0, 0x4900},
        {0, 0x5100},
        {0, 0x4700},
        {0, 0x4F00}}},
      {"wait:300 esc", {{300, 0x011B}}},
      {"down wait:2 down wait:0 up wait:5", {{0, 0x5000}, {2, 0x5000}, {2, 0x4800}}},
      {"wait:1 wait:2 esc", {{3, 0x011B}}},
      {"c:a c:A c:1 c:? c:\\", {{0, 0x1E61}, {0, 0x1E41}, {0, 0x0231}, {0, 0x353F}, {0, 0x2B5C}}},
      {"c: ", {{0, 0x3920}}},  // c: takes the one character after it, even a blank
      {"c:xc:y", {{0, 0x2D78}, {0, 0x1579}}},
      {"\tctrl-break\nesc", {{0, 0xFFFF}, {0, 0x011B}}},
      {"wait:1000000000 esc", {{1'000'000'000, 0x011B}}},
  };
  for (const auto& c : cases) {
    std::vector<ScriptedKey> parsed;
    std::string error;
    ASSERT_TRUE(ParseKeyScript(c.script, parsed, &error)) << c.script << ": " << error;
    std::vector<Key> keys;
    for (const ScriptedKey& k : parsed)
      keys.push_back({k.Frame, k.Key.CtrlBreak ? uint16_t{0xFFFF} : k.Key.Word});
    EXPECT_EQ(keys, c.keys) << c.script;
  }
}

TEST(KeyScript, MistakesNameTheWord) {
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"bogus", "unknown key in key script: bogus"},
      {"esc ESC", "unknown key in key script: ESC"},  // names are lower case
      {"pagedown", "unknown key in key script: pagedown"},
      {"c:", "unknown key in key script: c:"},
      {"c:ab", "unknown key in key script: b"},
      {"ctrl-c", "unknown key in key script: ctrl-c"},
      {"esc,enter", "unknown key in key script: esc,enter"},
      {"wait:", "bad wait in key script: wait:"},
      {"wait:x", "bad wait in key script: wait:x"},
      {"wait:-1", "bad wait in key script: wait:-1"},
      {"wait:+1", "bad wait in key script: wait:+1"},
      {"wait:1.5", "bad wait in key script: wait:1.5"},
      {"wait:10x", "bad wait in key script: wait:10x"},
      {"wait:2147483649", "key script waits add up past 2147483648 frames"},
      {"wait:2000000000 wait:200000000", "key script waits add up past 2147483648 frames"},
      {"wait:99999999999999999999", "bad wait in key script: wait:99999999999999999999"},
      {"wait 5", "unknown key in key script: wait"},
  };
  for (const auto& c : cases) {
    std::vector<ScriptedKey> keys;
    std::string error;
    EXPECT_FALSE(ParseKeyScript(c.script, keys, &error)) << c.script;
    EXPECT_EQ(error, c.message) << c.script;
  }
}

}  // namespace
}  // namespace host
