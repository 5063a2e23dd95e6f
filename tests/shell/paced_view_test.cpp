// The whole program viewing a picture that comes over a line (vuriduz-headless --baud):
// at every frame the screen holds what the loader has drawn from the bytes that had
// arrived by then, checked against a model of the loader of the test's own; the last
// frame is the unpaced run's; the ANSImation of art/ moves; the music plays on; keys
// typed meanwhile reach the program; a long file is left at Ctrl-Break.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ansi/ansi_terminal.h"
#include "emulated_machine.h"
#include "headless/headless_frontend.h"
#include "headless/headless_run.h"
#include "shell/program.h"
#include "tests/support/child_process.h"
#include "tests/support/loader_model.h"
#include "tests/support/scratch_drive.h"

namespace vuriduz {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDrive;

const fs::path kArt = fs::path(VURIDUZ_SOURCE_DIR) / "art";

// Ten bits a byte: byte k of a file opened at `open` is there (k + 1) * 10 / baud seconds
// later, rounded up to the nanosecond; the end is known when a byte after the last would be.
pc::TimeNs Slot(pc::TimeNs open, uint64_t k, uint32_t baud) {
  const __int128 bits_ns = static_cast<__int128>(k + 1) * 10 * pc::kNsPerSecond;
  return open + static_cast<pc::TimeNs>((bits_ns + baud - 1) / baud);
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// vuriduz-headless itself, its output thrown away; the exit status.
int RunBinary(const std::vector<std::string>& args) {
  std::vector<std::string> words = {VURIDUZ_HEADLESS_PATH};
  words.insert(words.end(), args.begin(), args.end());
  return vuriduz::testing::RunToExit(words);
}

// The same command line run in this process, for what only the machine knows: when the
// picture was opened, how much of it the program read, when the run ended.
struct Inside {
  int Code = -1;
  pc::TimeNs End = 0;
  pc::LineTransfer Transfer;
};
Inside RunInside(const std::vector<std::string>& args) {
  host::HeadlessOptions options;
  std::string error;
  EXPECT_TRUE(host::ParseHeadlessArgs(args, options, &error)) << error;
  Inside inside;
  std::ostringstream out, errors;
  inside.Code = host::RunHeadless(
      options,
      [&](pc::Services& services) {
        auto& machine = static_cast<pc::EmulatedMachine&>(services);
        const int code = RunProgram(services);
        inside.End = machine.Now();
        inside.Transfer = machine.Transfer();
        return code;
      },
      out, errors);
  EXPECT_EQ(errors.str(), "");
  return inside;
}

using testing::LoaderModel;

// Where the rows of a dump differ from the model's, for the message.
std::string FirstDifference(const std::string& dump, const uint8_t* model) {
  for (size_t i = 0; i < dump.size(); ++i) {
    if (static_cast<uint8_t>(dump[i]) != model[i]) {
      return "row " + std::to_string(i / 160 + 1) + " column " + std::to_string(i % 160 / 2 + 1);
    }
  }
  return "none";
}

class PacedViewTest : public ::testing::Test {
 protected:
  // The command line of a single-file view of `dir`/`name`, the keys and further options
  // given.
  static std::vector<std::string> Args(const fs::path& dir, const std::string& name,
                                       std::vector<std::string> options) {
    std::vector<std::string> args = {"--root", dir.string(), "--cwd", dir.string()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("--");
    args.push_back(name);
    return args;
  }
  ScratchDrive out_{"vuriduz-paced-"};
};

// A picture of our own with every kind of line end, form feeds, a run longer than a
// chunk, a colour that holds over a line end, a stop byte and what follows it.
std::string Fixture() {
  std::string f = "\x1b[1;33;44mYELLOW ON BLUE\r\n\r\n";
  f += "lone CR\rlone LF\nwide\x0c\x0c" + std::string(300, '\xDB') + "\r\n";
  for (int row = 0; row < 12; ++row) {
    f += "\x1b[" + std::to_string(31 + row % 7) + "mrow " + std::to_string(row) + "\x1b[" +
         std::to_string(10 + row) + ";" + std::to_string(20 + row * 3) + "H*\r\n";
  }
  f += "\x1b[s\x1b[5;60H\x1b[0;7mSAVED\x1b[u back\r\n\r\n\x1b[0m\x1A";
  f += "SAUCE00 never read";
  return f;
}

TEST_F(PacedViewTest, EachFrameShowsWhatTheLoaderDrewFromTheBytesArrivedByThen) {
  out_.Write("pics/FIXTURE.ANS", Fixture());
  const struct {
    fs::path dir;
    std::string name;
    uint32_t baud;
  } cases[] = {
      {out_.Path("pics"), "FIXTURE.ANS", 2400},
      {kArt, "SIGNPOST.ANS", 2400},
      {kArt, "HARBOUR.ANS", 2400},
      {kArt, "VURIDUZ.ANS", 2400},
      {kArt, "LANDSCAP.ANS", 9600},
      {kArt, "SIGNPOST.ANS", 7},
  };
  for (const auto& c : cases) {
    const std::string file = ReadAll(c.dir / c.name);
    const size_t loaded = std::min(file.find('\x1A'), file.size());
    // The whole load, and 100 frames more, in 40 steps; at 7 baud the first few bytes.
    const pc::TimeNs load = Slot(0, loaded, c.baud);
    const int64_t last = std::min<int64_t>(pc::FrameAt(load) + 100, 2000);
    std::vector<int64_t> frames;
    for (int i = 0; i <= 40; ++i) frames.push_back(10 + (last - 10) * i / 40);
    // Esc once the picture is in; a line so slow that it is not gets Ctrl-Break.
    const bool in_by_last = pc::FrameAt(load) + 100 <= last;
    std::vector<std::string> options = {
        "--baud", std::to_string(c.baud), "--keys",
        "wait:" + std::to_string(last + 10) + (in_by_last ? " esc" : " ctrl-break")};
    for (const int64_t f : frames) {
      options.push_back("--dump");
      options.push_back(std::to_string(f) + ":" + out_.Path(std::to_string(f)).string());
    }
    const std::vector<std::string> args = Args(c.dir, c.name, options);
    ASSERT_EQ(RunBinary(args), in_by_last ? 0 : 255) << c.name;
    const Inside inside = RunInside(args);
    ASSERT_EQ(inside.Code, in_by_last ? 0 : 255) << c.name;
    const pc::TimeNs open = inside.Transfer.OpenedAt;
    LoaderModel model(file);
    for (const int64_t f : frames) {
      const std::string dump = out_.Read(std::to_string(f));
      ASSERT_EQ(dump.size(), pc::EmulatedMachine::kVideoMemorySize) << c.name << " frame " << f;
      // A chunk is fed once the byte after it has arrived by the frame's start.
      const uint8_t* expected = model.FeedWhile(
          [&](size_t lookahead) { return Slot(open, lookahead, c.baud) < pc::FrameStart(f); });
      EXPECT_EQ(std::memcmp(dump.data(), expected, dump.size()), 0)
          << c.name << " at " << c.baud << " baud, frame " << f << ": first difference at "
          << FirstDifference(dump, expected);
    }
    if (!in_by_last) continue;
    EXPECT_TRUE(model.Done()) << c.name;
    // The last frame is the unpaced run's.
    const std::string paced_last = out_.Read(std::to_string(last));
    ASSERT_EQ(
        RunBinary(Args(c.dir, c.name,
                       {"--keys", "wait:30 esc", "--dump", "20:" + out_.Path("unpaced").string()})),
        0);
    EXPECT_TRUE(out_.Read("unpaced") == paced_last) << c.name;
  }
}

// The scene of art/HARBOUR.ANS at 9600 baud: the backdrop comes row by row, then the boat
// sails a column further at each step and the lamp flashes, and the load ends, after
// about six and a half seconds, in the picture an unpaced view shows at once.
TEST_F(PacedViewTest, TheAnsimationMovesAtNineSixHundredBaudAndEndsAsUnpaced) {
  const std::string file = ReadAll(kArt / "HARBOUR.ANS");
  const size_t loaded = file.find('\x1A');
  ASSERT_LT(loaded, 8000u) << "a few seconds at 9600 baud";
  std::vector<std::string> options = {"--baud", "9600", "--keys", "wait:700 esc"};
  std::vector<int64_t> frames;
  for (int64_t f = 35; f <= 630; f += 35) frames.push_back(f);
  for (const int64_t f : frames) {
    options.push_back("--dump");
    options.push_back(std::to_string(f) + ":" + out_.Path(std::to_string(f)).string());
  }
  ASSERT_EQ(RunBinary(Args(kArt, "HARBOUR.ANS", options)), 0);
  const Inside inside =
      RunInside(Args(kArt, "HARBOUR.ANS", {"--baud", "9600", "--keys", "wait:700 esc"}));
  const pc::TimeNs done = Slot(inside.Transfer.OpenedAt, loaded, 9600);
  EXPECT_GT(done, 6 * pc::kNsPerSecond);
  EXPECT_LT(done, 8 * pc::kNsPerSecond);
  ASSERT_EQ(
      RunBinary(Args(kArt, "HARBOUR.ANS",
                     {"--keys", "wait:30 esc", "--dump", "20:" + out_.Path("unpaced").string()})),
      0);
  const std::string unpaced = out_.Read("unpaced");
  // The boat's hull: light red upper halves on the sea's first row, row 13.
  auto hull_column = [](const std::string& memory) {
    for (int x = 0; x < 80; ++x) {
      const size_t at = 12 * 160 + x * 2;
      if (static_cast<uint8_t>(memory[at]) == 0xDF && static_cast<uint8_t>(memory[at + 1]) == 0x1C)
        return x + 1;
    }
    return 0;
  };
  std::string previous;
  int previous_hull = 0, moves = 0;
  for (const int64_t f : frames) {
    const std::string dump = out_.Read(std::to_string(f));
    if (pc::FrameStart(f) > done) {
      EXPECT_TRUE(dump == unpaced) << "frame " << f << ", after the load";
      continue;
    }
    EXPECT_FALSE(dump == previous) << "frame " << f << " is the one before it again";
    EXPECT_FALSE(dump == unpaced) << "frame " << f << " is already the last";
    const int hull = hull_column(dump);
    if (previous_hull > 0 && hull > previous_hull) ++moves;
    if (hull > 0) previous_hull = hull;
    previous = dump;
  }
  EXPECT_GE(moves, 5) << "the boat sails across";
  EXPECT_EQ(hull_column(unpaced), 48);
}

std::vector<std::string> OplLines(const std::string& log, pc::TimeNs before) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    double microseconds = 0;
    std::string port;
    fields >> microseconds >> port;
    if (microseconds * 1000 >= static_cast<double>(before)) break;
    if (port == "388" || port == "389") lines.push_back(line);
  }
  return lines;
}

// The music goes on while the picture comes: the chip gets the same writes at the same
// times as in an unpaced run, up to the key that ends both.
TEST_F(PacedViewTest, TheMusicPlaysOnWhileThePictureArrives) {
  for (const char* baud : {"9600", "300"}) {
    const std::string paced = out_.Path("paced.txt").string();
    const std::string unpaced = out_.Path("unpaced.txt").string();
    // Ctrl-Break ends both where they are, the paced one perhaps still loading.
    ASSERT_EQ(RunBinary(Args(kArt, "HARBOUR.ANS",
                             {"--baud", baud, "--keys", "wait:600 ctrl-break", "--ports", paced})),
              255);
    ASSERT_EQ(
        RunBinary(Args(kArt, "HARBOUR.ANS", {"--keys", "wait:600 ctrl-break", "--ports", unpaced})),
        255);
    const auto paced_lines = OplLines(out_.Read("paced.txt"), pc::FrameStart(600));
    const auto unpaced_lines = OplLines(out_.Read("unpaced.txt"), pc::FrameStart(600));
    EXPECT_GT(unpaced_lines.size(), 1000u);
    EXPECT_TRUE(paced_lines == unpaced_lines)
        << baud << " baud: " << paced_lines.size() << " writes against " << unpaced_lines.size();
  }
}

// Keys typed while the picture comes are kept for the viewer, which leaves once the
// picture is in, not before: a tall picture at the Esc, a screenful at the second (the
// first is taken as its wait for Esc begins, as on DOS). A picture that would take days
// is left at once at Ctrl-Break.
TEST_F(PacedViewTest, KeysTypedDuringTheLoadReachTheViewerAndCtrlBreakEndsIt) {
  out_.Write("pics/LONG.ANS", std::string(10 << 20, '\x0c') + "never");
  const struct {
    const char* name;
    fs::path dir;
    std::string file;
    const char* keys;
    int code;
  } cases[] = {
      {"Esc Esc during the ANSImation", kArt, "HARBOUR.ANS", "wait:100 esc wait:50 esc", 0},
      {"Esc during a tall picture", kArt, "LANDSCAP.ANS", "wait:100 esc", 0},
      {"Ctrl-Break in ten megabytes at 300 baud", out_.Path("pics"), "LONG.ANS",
       "wait:100 ctrl-break", 255},
  };
  for (const auto& c : cases) {
    const Inside inside =
        RunInside(Args(c.dir, c.file, {"--baud", c.code ? "300" : "9600", "--keys", c.keys}));
    EXPECT_EQ(inside.Code, c.code) << c.name;
    if (c.code == 0) {
      const std::string file = ReadAll(c.dir / c.file);
      EXPECT_EQ(inside.Transfer.BytesRead, file.find('\x1A')) << c.name;
      EXPECT_GE(inside.End, Slot(inside.Transfer.OpenedAt, file.find('\x1A'), 9600)) << c.name;
      EXPECT_LT(inside.End,
                Slot(inside.Transfer.OpenedAt, file.find('\x1A'), 9600) + pc::kNsPerSecond)
          << c.name;
    } else {
      // The break is acted on as it comes; the music's shut-down takes its bus time.
      EXPECT_GE(inside.End, pc::FrameStart(100)) << c.name;
      EXPECT_LT(inside.End, pc::FrameStart(101)) << c.name;
      EXPECT_EQ(inside.Transfer.BytesRead,
                static_cast<uint64_t>((pc::FrameStart(100) - inside.Transfer.OpenedAt) * 300 /
                                      (10 * pc::kNsPerSecond)))
          << c.name;
    }
  }
}

}  // namespace
}  // namespace vuriduz
