// vuriduz-headless's pictures: the monitor options on the command line, and the image
// files they give, PNG or PPM, against the frame rendered and shown by hand; a viewed
// picture's SAUCE settings over the options for its viewing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "headless/headless_run.h"
#include "host/monitor.h"
#include "pc/services.h"
#include "pc/vga_display.h"
#include "shell/program.h"
#include "tests/host/png_read.h"
#include "tests/pc/archive_fixtures.h"
#include "tests/support/scratch_drive.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// A binary PPM's size and pixels.
DecodedPng DecodePpm(const std::vector<uint8_t>& file) {
  DecodedPng d;
  std::istringstream in(std::string(file.begin(), file.end()));
  std::string magic;
  int depth = 0;
  in >> magic >> d.Width >> d.Height >> depth;
  in.get();
  if (magic != "P6" || depth != 255) return {};
  for (int i = 0; i < d.Width * d.Height; ++i) {
    const int r = in.get(), g = in.get(), b = in.get();
    if (!in) return {};
    d.Pixels.push_back(static_cast<uint32_t>(r << 16 | g << 8 | b));
  }
  return d;
}

class HeadlessImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 random(3);
    for (uint8_t& b : memory_) b = static_cast<uint8_t>(random());
  }

  // A program that fills video memory, asks the VGA for iCE or 8 dots itself when told
  // to, then waits for half a second.
  ProgramMain Program(bool program_ice, bool program_eight_dots) {
    return [=, this](pc::Services& machine) {
      std::copy(memory_.begin(), memory_.end(), machine.VideoMemory());
      if (program_ice) {
        machine.In8(0x3DA);
        machine.Out8(0x3C0, 0x30);
        machine.Out8(0x3C0, 0x04);
      }
      if (program_eight_dots) machine.Out16(0x3C4, 0x0101);
      machine.GetConsole().Delay(500);
      return 0;
    };
  }

  std::vector<uint8_t> memory_ = std::vector<uint8_t>(0x10000);
  const vuriduz::testing::ScratchDrive drive_{"vuriduz-image-"};
  const fs::path& dir_ = drive_.Root();
};

TEST_F(HeadlessImageTest, ImagesShowTheFrameAsTheMonitorDoes) {
  struct Case {
    const char* Name;
    std::vector<std::string> Options;
    const char* File;
    bool ProgramIce = false, ProgramEightDots = false;
    bool Blink = true;
    int Dots = 9;
    Aspect Shape = Aspect::kSquare;
    int Width = 0, Height = 0;  // of the image
  };
  const std::vector<Case> cases = {
      {"today's PPM", {}, "a.ppm", false, false, true, 9, Aspect::kSquare, 720, 400},
      {"PNG", {}, "a.png", false, false, true, 9, Aspect::kSquare, 720, 400},
      {"upper-case ending", {}, "A.PNG", false, false, true, 9, Aspect::kSquare, 720, 400},
      {"iCE", {"--ice"}, "a.png", false, false, false, 9, Aspect::kSquare, 720, 400},
      {"8 dots", {"--dots", "8"}, "a.png", false, false, true, 8, Aspect::kSquare, 640, 400},
      {"twice",
       {"--ice", "--dots", "8", "--scale", "2"},
       "a.png",
       false,
       false,
       false,
       8,
       Aspect::kSquare,
       1280,
       800},
      {"4:3", {"--aspect", "4:3"}, "a.png", false, false, true, 9, Aspect::kFourThree, 720, 540},
      {"4:3 PPM",
       {"--aspect", "4:3"},
       "a.ppm",
       false,
       false,
       true,
       9,
       Aspect::kFourThree,
       720,
       540},
      {"4:3, 8 dots, twice",
       {"--aspect", "4:3", "--dots", "8", "--scale", "2"},
       "a.png",
       false,
       false,
       true,
       8,
       Aspect::kFourThree,
       1280,
       960},
      {"stretched",
       {"--aspect", "stretch", "--size", "1000x300"},
       "a.png",
       false,
       false,
       true,
       9,
       Aspect::kStretch,
       1000,
       300},
      {"square in a box",
       {"--size", "1600x1000"},
       "a.png",
       false,
       false,
       true,
       9,
       Aspect::kSquare,
       1600,
       1000},
      {"the program's own iCE and 8 dots",
       {},
       "a.png",
       true,
       true,
       false,
       8,
       Aspect::kSquare,
       640,
       400},
      {"the user's 9 dots over the program's 8",
       {"--dots", "9", "--aspect", "square"},
       "a.png",
       true,
       true,
       false,
       9,
       Aspect::kSquare,
       720,
       400},
  };
  for (const Case& c : cases) {
    const fs::path file = dir_ / c.File;
    std::vector<std::string> args = c.Options;
    args.insert(args.end(), {"--image", "5:" + file.string()});
    HeadlessOptions options;
    std::string error;
    ASSERT_TRUE(ParseHeadlessArgs(args, options, &error)) << c.Name << ": " << error;
    options.Root = dir_;
    options.Cwd = dir_;
    std::ostringstream out, errors;
    EXPECT_EQ(RunHeadless(options, Program(c.ProgramIce, c.ProgramEightDots), out, errors), 0)
        << c.Name;
    EXPECT_EQ(errors.str(), "") << c.Name;

    pc::DisplayState state;
    state.Memory = memory_.data();
    state.Frame = 5;
    state.BlinkEnabled = c.Blink;
    state.CharacterWidth = static_cast<uint8_t>(c.Dots);
    std::vector<uint32_t> frame(pc::kDisplayWidth * pc::kDisplayHeight);
    pc::RenderFrame(state, frame.data());
    const MonitorImage expected = ShowOnMonitor(frame.data(), c.Dots * 80, 400, pc::kDisplayWidth,
                                                c.Shape, c.Width, c.Height);

    const std::vector<uint8_t> bytes = ReadBytes(file);
    const bool png = bytes.size() > 8 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
    EXPECT_EQ(png, fs::path(c.File).extension() != ".ppm") << c.Name;
    const DecodedPng got = png ? DecodePng(bytes) : DecodePpm(bytes);
    EXPECT_EQ(got.Width, c.Width) << c.Name;
    EXPECT_EQ(got.Height, c.Height) << c.Name;
    EXPECT_TRUE(got.Pixels == expected.Pixels) << c.Name;
    fs::remove(file);
  }
}

// Frame 0 begins as the machine is made, before the program runs: the options hold there
// too.
TEST_F(HeadlessImageTest, TheFirstFrameHasTheOptionsToo) {
  HeadlessOptions options;
  std::string error;
  const fs::path file = dir_ / "zero.png";
  ASSERT_TRUE(ParseHeadlessArgs({"--dots", "8", "--image", "0:" + file.string()}, options, &error));
  options.Root = dir_;
  options.Cwd = dir_;
  std::ostringstream out, errors;
  EXPECT_EQ(RunHeadless(options, Program(false, false), out, errors), 0);
  EXPECT_EQ(DecodePng(ReadBytes(file)).Width, 640);
}

TEST(HeadlessOptions, MonitorOptionsAndTheirMistakes) {
  HeadlessOptions options;
  std::string error;
  ASSERT_TRUE(ParseHeadlessArgs({"--ice", "--dots", "8", "--aspect", "4:3", "--sauce-settings",
                                 "off", "--scale", "3", "--", "X.ANS"},
                                options, &error))
      << error;
  EXPECT_EQ(options.Monitor.User, (MonitorSettings{true, 8, Aspect::kFourThree}));
  EXPECT_FALSE(options.Monitor.FollowPictures);
  EXPECT_EQ(options.ImageScale, 3);
  EXPECT_EQ(options.Arguments, std::vector<std::string>{"X.ANS"});

  options = {};
  ASSERT_TRUE(ParseHeadlessArgs({"--aspect", "stretch", "--size", "1920x1080"}, options, &error));
  EXPECT_EQ(options.ImageBoxWidth, 1920);
  EXPECT_EQ(options.ImageBoxHeight, 1080);
  EXPECT_FALSE(options.Monitor.FollowPictures);  // a run shows what its options say
  EXPECT_EQ(options.Monitor.User.CharacterWidth, std::nullopt);

  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--scale", "0"},
           {"--scale", "9"},
           {"--scale", "2x"},
           {"--scale", ""},
           {"--size", "100"},
           {"--size", "0x100"},
           {"--size", "100x"},
           {"--size", "x100"},
           {"--size", "9000x10"},
           {"--size", "10x10x10"},
           {"--size", "-5x10"},
           {"--dots", "7"},
           {"--dots", "8 "},
           {"--dots", "10"},
           {"--aspect", "wide"},
           {"--aspect", "4:3x"},
           {"--sauce-settings", "no"},
           {"--aspect", "stretch"},
           {"--scale", "2", "--size", "800x600"},
           {"--dots"},
       }) {
    options = {};
    error.clear();
    EXPECT_FALSE(ParseHeadlessArgs(bad, options, &error)) << bad[0];
    EXPECT_NE(error, "") << bad[0];
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// A picture with a blinking cell on a background, the line-drawing range and its SAUCE
// record: `flags` its TFlags, `file_type` 1 for ANSI.
std::string SaucedPicture(uint8_t flags, uint8_t file_type = 1) {
  std::string picture =
      "\x1b[5;44;33m blinking on blue \x1b[0m\x1b[1;45m bright \x1b[0m\r\n"
      "\xdb\xdc\xdf\xb0\xb1\xb2\xc4\xc4\xc3 the ninth dots\r\n\x1a";
  std::string record(128, '\0');
  record.replace(0, 7, "SAUCE00");
  record[94] = 1;  // character data
  record[95] = static_cast<char>(file_type);
  record[105] = static_cast<char>(flags);
  return picture + record;
}

// vuriduz-headless with `args` over `tree` as drive C: and its current directory.
void RunIn(const fs::path& tree, const std::vector<std::string>& args) {
  HeadlessOptions options;
  std::string error;
  EXPECT_TRUE(ParseHeadlessArgs(args, options, &error)) << error;
  options.Root = tree;
  options.Cwd = tree;
  std::ostringstream out, errors;
  EXPECT_NE(RunHeadless(options, vuriduz::RunProgram, out, errors), 2) << errors.str();
}

// The program opens the one picture from the browser, shows it, and goes back: frame 150
// is of the viewing, frame 230 of the browser after it. Each image is the same frame of a
// run with --sauce-settings off and the options the monitor should have had.
TEST(HeadlessSauce, AViewedPictureSetsTheMonitorForItsViewingOnly) {
  using Options = std::vector<std::string>;
  const struct {
    const char* Name;
    uint8_t Flags, FileType;
    Options User, Viewing, Browser;
  } cases[] = {
      {"iCE, 8 dots, 4:3", 0x0B, 1, {}, {"--ice", "--dots", "8", "--aspect", "4:3"}, {}},
      {"over the user's options",
       0x14,  // 9 dots, square pixels
       1,
       {"--dots", "8", "--aspect", "4:3"},
       {"--dots", "9"},
       {"--dots", "8", "--aspect", "4:3"}},
      {"what it leaves unsaid stays the user's",
       0x08,  // the legacy aspect alone
       1,
       {"--ice"},
       {"--ice", "--aspect", "4:3"},
       {"--ice"}},
      {"--sauce-settings off", 0x0B, 1, {"--sauce-settings", "off"}, {}, {}},
      {"a reserved letter spacing", 0x07, 1, {}, {}, {}},
      {"a reserved aspect", 0x19, 1, {}, {}, {}},
      {"not an ANSI file", 0x0B, 2, {"--dots", "8"}, {"--dots", "8"}, {"--dots", "8"}},
  };
  const vuriduz::testing::ScratchDrive tree{"vuriduz-sauce-"}, images{"vuriduz-sauce-out-"};
  // The records are followed when a run asks for it; then its own options may turn it off.
  auto run = [&](const Options& monitor, const std::string& name) {
    Options args = {"--sauce-settings", "on"};
    args.insert(args.end(), monitor.begin(), monitor.end());
    for (const std::string& word :
         {std::string("--keys"), std::string("wait:100 enter wait:60 esc wait:40"),
          std::string("--limit"), std::string("5"), std::string("--image"),
          "150:" + (images.Root() / (name + "-view.png")).string(), std::string("--image"),
          "230:" + (images.Root() / (name + "-browser.png")).string()}) {
      args.push_back(word);
    }
    RunIn(tree.Root(), args);
    return std::pair{DecodePng(ReadBytes(images.Root() / (name + "-view.png"))),
                     DecodePng(ReadBytes(images.Root() / (name + "-browser.png")))};
  };
  auto same = [](const DecodedPng& a, const DecodedPng& b) {
    return a.Width == b.Width && a.Height == b.Height && a.Pixels == b.Pixels;
  };
  Options off = {"--sauce-settings", "off"};
  for (const auto& c : cases) {
    tree.Write("PICTURE.ANS", SaucedPicture(c.Flags, c.FileType));
    const auto [view, browser] = run(c.User, "run");
    Options viewing = off, browsing = off;
    viewing.insert(viewing.end(), c.Viewing.begin(), c.Viewing.end());
    browsing.insert(browsing.end(), c.Browser.begin(), c.Browser.end());
    const DecodedPng want_view = run(viewing, "want").first;
    const DecodedPng want_browser = run(browsing, "want").second;
    ASSERT_GT(view.Width, 0) << c.Name;
    EXPECT_TRUE(same(view, want_view))
        << c.Name << ": the viewing is " << view.Width << "x" << view.Height << ", not "
        << want_view.Width << "x" << want_view.Height;
    EXPECT_TRUE(same(browser, want_browser))
        << c.Name << ": the browser is " << browser.Width << "x" << browser.Height << ", not "
        << want_browser.Width << "x" << want_browser.Height;
  }
  // The first case's viewing, for what it looks like: iCE colours differ from blinking,
  // 8 dots from 9, so the comparisons above could not pass by accident.
  tree.Write("PICTURE.ANS", SaucedPicture(0x0B));
  EXPECT_FALSE(same(run({}, "a").first, run(off, "b").first));
}

// Inside a pack the record is the member's own last bytes, read from the member: the
// pack's file on the host has none. The browser at the root shows the pack alone; Enter
// opens it, and its list is "..", PICTURE.ANS.
TEST(HeadlessSauce, APictureInsideAPackSetsTheMonitorAsOnTheHost) {
  using Options = std::vector<std::string>;
  const vuriduz::testing::ScratchDrive tree{"vuriduz-sauce-pack-"}, images{"vuriduz-sauce-out-"};
  auto view = [&](const Options& monitor, const std::string& keys) {
    Options args = monitor;
    const fs::path image = images.Root() / "view.png";
    for (const std::string& word :
         {std::string("--keys"), keys, std::string("--limit"), std::string("5"),
          std::string("--image"), "170:" + image.string()}) {
      args.push_back(word);
    }
    RunIn(tree.Root(), args);
    return DecodePng(ReadBytes(image));
  };
  const std::string in_pack = "wait:100 enter wait:30 down enter wait:60 esc wait:40";
  const Options off = {"--sauce-settings", "off"};
  for (const auto& [kind, name] : {std::pair{pc::test::Kind::ZipDeflate, "PACK.ZIP"},
                                   std::pair{pc::test::Kind::TarGz, "PACK.TGZ"}}) {
    SCOPED_TRACE(name);
    for (const char* other : {"PACK.ZIP", "PACK.TGZ"}) fs::remove(tree.Root() / other);
    tree.Write(name, pc::test::Write(kind, {{"PICTURE.ANS", SaucedPicture(0x0B)}}));
    const DecodedPng followed = view({"--sauce-settings", "on"}, in_pack);
    Options asked = off;
    asked.insert(asked.end(), {"--ice", "--dots", "8", "--aspect", "4:3"});
    const DecodedPng want = view(asked, in_pack);
    const DecodedPng unfollowed = view(off, in_pack);
    ASSERT_GT(followed.Width, 0);
    EXPECT_EQ(followed.Width, want.Width);
    EXPECT_EQ(followed.Height, want.Height);
    EXPECT_TRUE(followed.Pixels == want.Pixels) << "the member's record was not followed";
    EXPECT_FALSE(followed.Pixels == unfollowed.Pixels);
  }
}

}  // namespace
}  // namespace host
