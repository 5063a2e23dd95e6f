// Screenshots: the picture as a window of a given size shows it, without the black around
// it and the same as vuriduz-headless's --image of that size; names that are never taken
// twice nor written over; a directory that takes none said in one line.
#include "host/screenshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "headless/headless_run.h"
#include "pc/services.h"
#include "tests/host/png_read.h"
#include "tests/support/scratch_drive.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using vuriduz::testing::ScratchDrive;

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

class Screenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 random(11);
    for (uint8_t& b : memory_) b = static_cast<uint8_t>(random());
    // iCE colours and 8 dots, as a picture's record might ask.
    display_.Memory = memory_.data();
    display_.Frame = 5;
    display_.BlinkEnabled = false;
    display_.CharacterWidth = 8;
  }
  MonitorImage Small() const { return PictureOnMonitor(display_, Aspect::kSquare, 640, 400); }

  std::vector<uint8_t> memory_ = std::vector<uint8_t>(0x10000);
  pc::DisplayState display_;
};

// The picture inside each box is what the monitor shows there, and what --image --size
// of the picture's own size writes for the same frame: the window's screenshot and the
// headless image of one frame are one picture, and their files decode to it.
TEST_F(Screenshot, ThePictureAsTheWindowShowsIt) {
  const struct {
    Aspect Shape;
    int BoxWidth, BoxHeight;
    int Width, Height;  // of the screenshot
  } cases[] = {
      {Aspect::kSquare, 1600, 1000, 1280, 800},  // scale 2, black around it left out
      {Aspect::kSquare, 640, 400, 640, 400},
      {Aspect::kSquare, 600, 390, 600, 390},  // a box smaller than the picture: its middle
      {Aspect::kFourThree, 1600, 1000, 1333, 1000},
      {Aspect::kFourThree, 1920, 1080, 1440, 1080},
      {Aspect::kFourThree, 800, 2000, 800, 600},
      {Aspect::kStretch, 1500, 877, 1500, 877},
  };
  const ScratchDrive drive{"vuriduz-shot-"};
  for (const auto& c : cases) {
    const std::string name = std::string(AspectName(c.Shape)) + " in " +
                             std::to_string(c.BoxWidth) + "x" + std::to_string(c.BoxHeight);
    const MonitorImage shot = PictureOnMonitor(display_, c.Shape, c.BoxWidth, c.BoxHeight);
    ASSERT_EQ(shot.Width, c.Width) << name;
    ASSERT_EQ(shot.Height, c.Height) << name;
    ASSERT_EQ(shot.Pixels.size(), size_t(c.Width) * c.Height) << name;

    // The box as the monitor fills it, cut to the picture.
    std::vector<uint32_t> frame(pc::kDisplayWidth * pc::kDisplayHeight);
    pc::RenderFrame(display_, frame.data());
    const MonitorImage box =
        ShowOnMonitor(frame.data(), 640, 400, pc::kDisplayWidth, c.Shape, c.BoxWidth, c.BoxHeight);
    const int left = std::max(0, box.Picture.X), top = std::max(0, box.Picture.Y);
    for (int y = 0; y < c.Height; ++y) {
      for (int x = 0; x < c.Width; ++x) {
        ASSERT_EQ(shot.Pixels[size_t(y) * c.Width + x],
                  box.Pixels[size_t(top + y) * box.Width + left + x])
            << name << " at " << x << "," << y;
      }
    }
    // The files: the picture, and the box with the black around it, pixel for pixel.
    for (const bool whole_box : {false, true}) {
      std::string error;
      const DecodedPng png =
          DecodePng(MonitorPng(display_, c.Shape, c.BoxWidth, c.BoxHeight, whole_box, &error));
      const MonitorImage& want = whole_box ? box : shot;
      EXPECT_EQ(png.Width, want.Width) << name << " " << error;
      EXPECT_EQ(png.Height, want.Height) << name;
      EXPECT_TRUE(png.Pixels == want.Pixels) << name << (whole_box ? ": the box" : ": the picture");
    }
    if (c.Width < 640) continue;  // --size places a picture it crops as the box does

    // vuriduz-headless of the same frame at the screenshot's size.
    const fs::path file = drive.Root() / "image.png";
    HeadlessOptions options;
    std::string error;
    ASSERT_TRUE(ParseHeadlessArgs(
        {"--ice", "--dots", "8", "--aspect", AspectName(c.Shape), "--size",
         std::to_string(c.Width) + "x" + std::to_string(c.Height), "--image", "5:" + file.string()},
        options, &error))
        << error;
    options.Root = drive.Root();
    options.Cwd = drive.Root();
    std::ostringstream out, errors;
    const auto program = [this](pc::Services& machine) {
      std::copy(memory_.begin(), memory_.end(), machine.VideoMemory());
      machine.GetConsole().Delay(200);
      return 0;
    };
    ASSERT_EQ(RunHeadless(options, program, out, errors), 0) << errors.str();
    const DecodedPng image = DecodePng(ReadBytes(file));
    EXPECT_EQ(image.Width, c.Width) << name;
    EXPECT_EQ(image.Height, c.Height) << name;
    EXPECT_TRUE(image.Pixels == shot.Pixels) << name << ": --image differs";
  }
}

// Names count up from the last one taken; a name that is there (a file, a link, a
// directory; from this run or another beside it) is passed over and left as it was.
TEST_F(Screenshot, NamesAreNeverTakenTwiceNorWrittenOver) {
  const ScratchDrive drive{"vuriduz-shots-"};
  drive.Write("vuriduz-0001.png", "someone else's");
  drive.MakeDir("vuriduz-0003.png");
  drive.Write("elsewhere", "the link's target");
  fs::create_symlink(drive.Path("elsewhere"), drive.Path("vuriduz-0004.png"));
  ScreenshotFolder folder(drive.Root()), beside(drive.Root());
  ASSERT_TRUE(folder.Save(Small()));
  ASSERT_TRUE(beside.Save(Small()));
  ASSERT_TRUE(folder.Save(Small()));
  EXPECT_EQ(folder.Written(), (std::vector<std::string>{"vuriduz-0002.png", "vuriduz-0006.png"}));
  EXPECT_EQ(beside.Written(), std::vector<std::string>{"vuriduz-0005.png"});
  EXPECT_EQ(drive.Read("vuriduz-0001.png"), "someone else's");
  EXPECT_EQ(drive.Read("elsewhere"), "the link's target");
  EXPECT_TRUE(fs::is_directory(drive.Path("vuriduz-0003.png")));
  const DecodedPng png = DecodePng(ReadBytes(drive.Path("vuriduz-0006.png")));
  EXPECT_EQ(png.Width, 640);
  EXPECT_EQ(png.Height, 400);
  EXPECT_TRUE(png.Pixels == Small().Pixels);
  const std::string dir = drive.Root().string();
  EXPECT_EQ(folder.Report(), "screenshots: vuriduz-0002.png, vuriduz-0006.png in " + dir + "\n");
  EXPECT_EQ(beside.Report(), "screenshots: vuriduz-0005.png in " + dir + "\n");
}

// A finished recording takes the first free name of its own ending the same way,
// counted apart from the screenshots, and moves there whole: a name that is there
// (a file, a link, a directory) stays as it was; the recordings' line follows the
// screenshots'.
TEST_F(Screenshot, RecordingsTakeFreeNamesToo) {
  const ScratchDrive drive{"vuriduz-shots-"};
  drive.Write("vuriduz-0001.webm", "someone else's");
  drive.MakeDir("vuriduz-0002.webm");
  drive.Write("elsewhere", "the link's target");
  fs::create_symlink(drive.Path("elsewhere"), drive.Path("vuriduz-0003.webm"));
  ScreenshotFolder folder(drive.Root());
  ASSERT_TRUE(folder.Save(Small()));
  for (const char* video : {"first", "second"}) {
    drive.Write(std::string(".part-") + video, video);
    ASSERT_TRUE(folder.KeepRecording(drive.Path(std::string(".part-") + video), "webm"));
  }
  EXPECT_EQ(drive.Read("vuriduz-0001.webm"), "someone else's");
  EXPECT_EQ(drive.Read("elsewhere"), "the link's target");
  EXPECT_TRUE(fs::is_directory(drive.Path("vuriduz-0002.webm")));
  EXPECT_EQ(drive.Read("vuriduz-0004.webm"), "first");
  EXPECT_EQ(drive.Read("vuriduz-0005.webm"), "second");
  EXPECT_FALSE(fs::exists(drive.Path(".part-first")));
  const std::string dir = drive.Root().string();
  folder.RecordingFailed("the encoder fell behind the machine, and the recording was dropped");
  EXPECT_EQ(folder.Report(), "screenshots: vuriduz-0001.png in " + dir +
                                 "\nrecordings: vuriduz-0004.webm, vuriduz-0005.webm in " + dir +
                                 "\ncannot write a recording in " + dir +
                                 ": the encoder fell behind the machine, and the recording "
                                 "was dropped\n");
}

TEST_F(Screenshot, TheLineAtTheEnd) {
  const ScratchDrive drive{"vuriduz-shots-"};
  const std::string dir = drive.Root().string();
  ScreenshotFolder folder(drive.Root());
  EXPECT_EQ(folder.Report(), "");  // none asked for: nothing said
  const std::string lines[] = {
      "screenshots: vuriduz-0001.png in " + dir + "\n",
      "screenshots: vuriduz-0001.png, vuriduz-0002.png in " + dir + "\n",
      "screenshots: vuriduz-0001.png \u2026 vuriduz-0003.png (3) in " + dir + "\n",
      "screenshots: vuriduz-0001.png \u2026 vuriduz-0004.png (4) in " + dir + "\n",
  };
  for (const std::string& line : lines) {
    ASSERT_TRUE(folder.Save(Small()));
    EXPECT_EQ(folder.Report(), line);
  }
}

// A directory that takes no file: one line, and nothing written anywhere.
TEST_F(Screenshot, ADirectoryThatTakesNoneIsOneLine) {
  const ScratchDrive drive{"vuriduz-shots-"};
  drive.Write("file", "x");
  drive.MakeDir("locked");
  ::chmod(drive.Path("locked").c_str(), 0555);
  struct Case {
    fs::path Directory;
    std::string Reason;
  };
  std::vector<Case> cases = {
      {drive.Path("missing"), "No such file or directory"},
      {drive.Path("file"), "Not a directory"},
  };
  if (::geteuid() != 0) cases.push_back({drive.Path("locked"), "Permission denied"});
  for (const Case& c : cases) {
    const std::set<std::string> before = Names(drive.Root());
    ScreenshotFolder folder(c.Directory);
    EXPECT_FALSE(folder.Save(Small()));
    EXPECT_FALSE(folder.Save(Small()));  // a second key says no more
    EXPECT_EQ(folder.Report(),
              "cannot write a screenshot in " + c.Directory.string() + ": " + c.Reason + "\n");
    EXPECT_EQ(Names(drive.Root()), before);
    if (fs::is_directory(c.Directory)) {
      EXPECT_TRUE(fs::is_empty(c.Directory));
    }
  }
  ::chmod(drive.Path("locked").c_str(), 0755);
}

}  // namespace
}  // namespace host
