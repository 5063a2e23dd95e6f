// The SDL window end to end, on a virtual X server: the picture as the window shows it,
// pixel for pixel against RenderFrame; its scale and centring; keys typed into it; the
// ways it ends. The test binary runs itself as the windowed child. The real vuriduz in
// the window: pictures whose SAUCE records set the monitor for their viewing, and its
// screenshots against vuriduz-headless's images of the same frames.
#if VURIDUZ_HAVE_SDL
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "emulated_machine.h"
#include "headless/headless_frontend.h"
#include "pc/vga_display.h"
#include "sdl/sdl_frontend.h"
#include "tests/host/png_read.h"
#include "tests/host/video_read.h"
#include "tests/support/scratch_drive.h"

extern char** environ;
#include "tests/host/virtual_screen.h"
#include "tests/host/x11_keys.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vuriduz::testing::ScratchDrive;
using namespace xvfb;

constexpr const char* kChildVariable = "VURIDUZ_SDL_CHILD";
constexpr int kScreenWidth = 1600, kScreenHeight = 1000;  // scale 2 fits, 3 does not
constexpr uint16_t kStartAddress = 0x0123;
constexpr uint8_t kPresetRowScan = 5;

// The places the child moves the fixture to, one a key, when asked to (kMovesVariable):
// each a move of whole scan lines from the one before (down and up, within a row and
// over rows, nearly a screen, round the 400 lines many times over), then one that is
// no move (a start address off the rows).
constexpr const char* kMovesVariable = "VURIDUZ_SDL_CHILD_MOVES";
struct Place {
  uint16_t StartAddress;
  uint8_t PresetRowScan;
};
constexpr Place kMoves[] = {
    {kStartAddress, 8},
    {kStartAddress + 80, 8},
    {kStartAddress + 80, 5},
    {kStartAddress + 4 * 80, 0},
    {kStartAddress + 28 * 80, 15},
    {kStartAddress + 3 * 80, 1},
    {kStartAddress + 27 * 80, 9},
    {kStartAddress + 51 * 80, 2},
    {kStartAddress + 26 * 80, 2},
    {kStartAddress + 26 * 80 + 7, 2},
};

void PlaceFixture(pc::EmulatedMachine& machine, const Place& place) {
  machine.Out16(0x3D4, static_cast<uint16_t>((place.StartAddress >> 8) << 8 | 0x0C));
  machine.Out16(0x3D4, static_cast<uint16_t>((place.StartAddress & 0xFF) << 8 | 0x0D));
  machine.Out16(0x3D4, static_cast<uint16_t>(place.PresetRowScan << 8 | 0x08));
}

// Every colour pair, the line-drawing range C0h-DFh (its 9th column repeats the 8th)
// next to other characters, a blinking cell and the cursor; shown from a start address
// that is no row boundary, and a preset row scan.
void ShowFixture(pc::EmulatedMachine& machine) {
  uint8_t* memory = machine.VideoMemory();
  for (size_t cell = 0; cell < pc::EmulatedMachine::kVideoMemorySize / 2; ++cell) {
    memory[cell * 2] =
        cell % 3 == 0 ? static_cast<uint8_t>(0xC0 + cell % 32) : static_cast<uint8_t>(cell * 7);
    memory[cell * 2 + 1] = static_cast<uint8_t>((cell * 13 + cell / 80) & 0x7F);
  }
  memory[(kStartAddress + 85) * 2 + 1] = 0x8E;
  PlaceFixture(machine, {kStartAddress, kPresetRowScan});
  constexpr uint16_t kCursor = kStartAddress + 170;
  machine.Out16(0x3D4, static_cast<uint16_t>((kCursor >> 8) << 8 | 0x0E));
  machine.Out16(0x3D4, static_cast<uint16_t>((kCursor & 0xFF) << 8 | 0x0F));
}

// The child: the fixture in an SdlFrontend window, then every key word it gets, one a
// line, until Ctrl-Break ends the run with 255 at the next key read; or, asked to, the
// fixture at each of kMoves, one a key, its number in "moved" once it is there.
TEST(SdlWindowChild, Program) {
  const char* dir = std::getenv(kChildVariable);
  if (dir == nullptr) GTEST_SKIP() << "the window child of SdlWindow.*";
  // As vuriduz does: the title in the user's character set.
  std::setlocale(LC_CTYPE, "");
  SdlFrontend frontend;
  if (!frontend.Enter()) std::_Exit(3);
  pc::MachineConfig config;
  config.Root = dir;
  config.Viewing = frontend.Observer();
  int code = 0;
  {
    pc::EmulatedMachine machine(frontend, config);
    frontend.Attach(&machine);
    code = machine.GetRuntime().Run(
        [&] {
          ShowFixture(machine);
          // A picture the program opens names the window.
          pc::SearchRecord found;
          if (machine.GetDos().FindFirst("*.ANS", 0, found) == 0) {
            pc::TextFile picture;
            machine.GetDos().Reset(picture, found.Name);
            while (machine.GetDos().Read(picture) != 0x1A) {
            }
            machine.GetDos().Close(picture);
          }
          machine.WaitUntil(machine.Now() + 150'000'000);
          std::ofstream(fs::path(dir) / "ready") << frontend.FramesPresented() << '\n';
          if (std::getenv(kMovesVariable) != nullptr) {
            for (size_t i = 0; i < std::size(kMoves); ++i) {
              PlaceFixture(machine, kMoves[i]);
              machine.WaitUntil(machine.Now() + 30'000'000);
              std::ofstream(fs::path(dir) / "moved.part") << i << '\n';
              fs::rename(fs::path(dir) / "moved.part", fs::path(dir) / "moved");
              machine.WaitForKey();
              if (machine.GetKeyboard().BreakPending()) return;
              machine.GetKeyboard().Take();
            }
            return;
          }
          FILE* log = std::fopen((fs::path(dir) / "keys").c_str(), "w");
          if (log == nullptr) return;
          for (int i = 0; i < 100; ++i) {
            machine.WaitForKey();
            if (machine.GetKeyboard().BreakPending()) machine.GetConsole().ReadKey();
            std::fprintf(log, "%04X\n", machine.GetKeyboard().Take().value_or(0xFFFF));
            std::fflush(log);
          }
          std::fclose(log);
        },
        [](const std::string&) {});
    frontend.Attach(nullptr);
  }
  frontend.Leave();
  std::fflush(stdout);
  std::_Exit(code);
}

// What a window of `width` x `height` must show: the frame at the largest integer scale
// that fits, centred on black.
Image Expected(const pc::DisplayState& state, int width, int height) {
  std::vector<uint32_t> frame(pc::kDisplayWidth * pc::kDisplayHeight);
  pc::RenderFrame(state, frame.data());
  const int scale = std::max(1, std::min(width / pc::kDisplayWidth, height / pc::kDisplayHeight));
  const int left = (width - pc::kDisplayWidth * scale) / 2;
  const int top = (height - pc::kDisplayHeight * scale) / 2;
  Image image{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, 0)};
  for (int y = 0; y < pc::kDisplayHeight * scale; ++y) {
    for (int x = 0; x < pc::kDisplayWidth * scale; ++x) {
      image.Pixels[static_cast<size_t>(top + y) * width + left + x] =
          frame[(y / scale) * pc::kDisplayWidth + x / scale];
    }
  }
  return image;
}

// Where a shot differs from what any blink phase (cursor every 8 frames, characters every
// 16) shows: empty when it matches one.
std::string Mismatch(const Image& shot, int width, int height,
                     const std::optional<Place>& place = std::nullopt) {
  if (shot.Width != width || shot.Height != height) {
    return "window is " + std::to_string(shot.Width) + "x" + std::to_string(shot.Height);
  }
  HeadlessFrontend headless;
  pc::EmulatedMachine machine(headless, pc::MachineConfig{});
  ShowFixture(machine);
  if (place) PlaceFixture(machine, *place);
  std::string report;
  for (const int64_t phase : {0, 8, 16, 24}) {
    pc::DisplayState state = machine.CurrentDisplay();
    state.Frame = phase;
    const Image want = Expected(state, width, height);
    size_t first = want.Pixels.size(), count = 0;
    for (size_t i = 0; i < want.Pixels.size(); ++i) {
      if (want.Pixels[i] != shot.Pixels[i]) {
        if (count++ == 0) first = i;
      }
    }
    if (count == 0) return {};
    char line[160];
    std::snprintf(line, sizeof line,
                  "phase %d: %zu pixels differ, first at (%zu,%zu): %06X, not %06X\n",
                  static_cast<int>(phase), count, first % width, first / width, shot.Pixels[first],
                  want.Pixels[first]);
    report += line;
  }
  return report;
}

class SdlWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    dir_ = fs::temp_directory_path() / ("vuriduz-sdl-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    screen_.emplace(kScreenWidth, kScreenHeight);
    ASSERT_FALSE(screen_->Display().empty()) << "Xvfb gave no display";
  }
  void TearDown() override {
    if (child_ > 0) WaitExit(child_, 0ms);
    StopWindowManager();
    screen_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string X(const std::string& command) {
    const std::vector<std::string> env = screen_->Environment();
    return Output(env[0] + " " + env[1] + " " + command);
  }

  // Starts the child and waits until its window shows the fixture; returns the window.
  std::string StartChild(const std::vector<std::string>& variables = {}) {
    fs::remove(dir_ / "ready");
    fs::remove(dir_ / "keys");
    fs::remove(dir_ / "moved");
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    for (const std::string& e : screen_->Environment()) env.push_back(e);
    env.push_back("SDL_VIDEODRIVER=x11");
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back(SdlReadsPastItsText());
    env.push_back(std::string(kChildVariable) + "=" + dir_.string());
    env.insert(env.end(), variables.begin(), variables.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string self = fs::read_symlink("/proc/self/exe");
    const std::string filter = "--gtest_filter=SdlWindowChild.Program";
    const char* argv[] = {self.c_str(), filter.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "child.out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&child_, self.c_str(), &actions, nullptr, const_cast<char**>(argv),
                    envp.data()) != 0) {
      child_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (child_ <= 0) return {};
    if (!WaitFor([&] { return fs::exists(dir_ / "ready"); })) return {};
    std::istringstream ids(X("xdotool search --classname '^vuriduz_tests$'"));
    std::string id;
    ids >> id;
    return id;
  }

  int EndOfChild() {
    const std::optional<int> code = WaitExit(child_, kPatience);
    child_ = -1;
    return code.value_or(-1);
  }

  std::optional<Image> Shot(const std::string& window) {
    const fs::path file = dir_ / "shot.ppm";
    fs::remove(file);
    X("import -window " + window + " -depth 8 ppm:" + file.string());
    return ReadPpm(file);
  }

  // Shots until one matches the fixture at `width` x `height`; the last mismatch if none.
  std::string ShowsFixture(const std::string& window, int width, int height,
                           const std::optional<Place>& place = std::nullopt) {
    std::string why = "no screenshot";
    WaitFor([&] {
      const std::optional<Image> shot = Shot(window);
      why = shot ? Mismatch(*shot, width, height, place) : "no screenshot";
      return why.empty();
    });
    return why;
  }

  // A window manager on the virtual screen, for as long as the test runs.
  bool StartWindowManager() {
    if (!HaveProgram("openbox")) return false;
    const std::vector<std::string> env = screen_->Environment();
    std::system((env[0] + " " + env[1] + " openbox >/dev/null 2>&1 & echo $! > " +
                 (dir_ / "wm.pid").string())
                    .c_str());
    // It is up once it names itself on the root window.
    return WaitFor([&] {
      return X("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
    });
  }
  void StopWindowManager() {
    std::ifstream in(dir_ / "wm.pid");
    pid_t pid = 0;
    if (in >> pid && pid > 0) kill(pid, SIGTERM);
  }

  // Under the sanitizers: Debian's SDL 2.26 reads a byte past the text of a key whose
  // character takes three bytes of UTF-8 (░), in strlen; SDL's, not ours.
  std::string SdlReadsPastItsText() {
    std::ofstream(dir_ / "sdl.supp") << "interceptor_via_lib:libSDL2-2.0.so.0\n";
    return "ASAN_OPTIONS=suppressions=" + (dir_ / "sdl.supp").string();
  }

  std::vector<std::string> Keys() {
    std::vector<std::string> words;
    std::ifstream in(dir_ / "keys");
    for (std::string word; in >> word;) words.push_back(word);
    return words;
  }

  fs::path dir_;
  std::optional<VirtualScreen> screen_;
  pid_t child_ = -1;
};

// Moved by whole scan lines, the window keeps what it drew and draws only what the move
// brings in: after every move it shows the frame as a whole drawing of it does, blinking
// cell and cursor included.
TEST_F(SdlWindow, AMovedPictureIsTheWholePictureMoved) {
  const std::string window = StartChild({std::string(kMovesVariable) + "=1"});
  ASSERT_FALSE(window.empty()) << "no window";
  X("xdotool windowfocus --sync " + window);
  for (size_t i = 0; i < std::size(kMoves); ++i) {
    ASSERT_TRUE(WaitFor([&] {
      std::ifstream in(dir_ / "moved");
      size_t moved = 0;
      return in >> moved && moved == i;
    })) << "move "
        << i;
    ASSERT_EQ(ShowsFixture(window, 1440, 800, kMoves[i]), "") << "move " << i;
    X("xdotool key space");
  }
  EXPECT_EQ(EndOfChild(), 0);
}

TEST_F(SdlWindow, ShowsThePictureTakesKeysAndEndsOnCtrlC) {
  const std::string window = StartChild();
  ASSERT_FALSE(window.empty()) << "no window";
  // 720 x 400 at the largest integer scale that fits the screen.
  EXPECT_EQ(ShowsFixture(window, 1440, 800), "");
  // Resized: the largest integer scale that fits the window, centred on black.
  X("xdotool windowsize --sync " + window + " 1100 700");
  EXPECT_EQ(ShowsFixture(window, 1100, 700), "");

  ASSERT_TRUE(
      KeepKeysyms(screen_->Display(), screen_->Authority(), {0xE9, 0x1002591}))  // é, U+2591
      << "no spare keycodes";
  X("xdotool windowfocus --sync " + window);
  X("xdotool key --delay 15 Escape Return KP_Enter space BackSpace Tab a Z Home Up Prior Left "
    "Right End Down Next Insert Delete KP_Home KP_Next F1 F2 F9 F10 F11 F12 F10");
  X("xdotool type --delay 15 'é░'");
  const std::vector<std::string> expected = {"011B", "1C0D", "1C0D", "3920", "0E08", "0F09",
                                             "1E61", "2C5A", "4700", "4800", "4900", "4B00",
                                             "4D00", "4F00", "5000", "5100", "5200", "5300",
                                             "4700", "5100", "3B00", "0082", "00B0"};
  WaitFor([&] { return Keys().size() >= expected.size(); });
  EXPECT_EQ(Keys(), expected);

  // Alt+Enter switches full screen (which needs a window manager to show) and types
  // nothing: the next key is the next word.
  X("xdotool key --delay 15 alt+Return x");
  WaitFor([&] { return Keys().size() > expected.size(); });
  std::vector<std::string> then = expected;
  then.push_back("2D78");
  EXPECT_EQ(Keys(), then);

  // The wheel, over the window: a notch is a press of Up or Down.
  X("xdotool mousemove --sync --window " + window + " 100 100");
  for (const auto& [button, word] : {std::pair{"5", "5000"}, {"5", "5000"}, {"4", "4800"}}) {
    X(std::string("xdotool click ") + button);
    then.push_back(word);
    WaitFor([&] { return Keys().size() >= then.size(); });
  }
  EXPECT_EQ(Keys(), then);

  X("xdotool key ctrl+c");
  EXPECT_EQ(EndOfChild(), 255);
}

// Alt+Enter covers the screen with the picture at its integer scale, centred on black,
// and a second one gives back the window as it was, pixel for pixel: with a window
// manager to ask, and without one.
TEST_F(SdlWindow, FullScreenAndBackWithAndWithoutAWindowManager) {
  for (const bool manager : {false, true}) {
    if (manager && !StartWindowManager()) {
      std::printf("openbox is not installed: full screen under a window manager not tried\n");
      break;
    }
    const std::string window = StartChild();
    ASSERT_FALSE(window.empty()) << "no window";
    X("xdotool windowsize --sync " + window + " 1000 600");
    ASSERT_EQ(ShowsFixture(window, 1000, 600), "") << "manager " << manager;
    const std::optional<Image> before = Shot(window);
    ASSERT_TRUE(before);
    X("xdotool windowfocus --sync " + window);
    X("xdotool key alt+Return");
    EXPECT_EQ(ShowsFixture(window, kScreenWidth, kScreenHeight), "") << "manager " << manager;
    X("xdotool key alt+Return");
    EXPECT_EQ(ShowsFixture(window, 1000, 600), "") << "manager " << manager;
    // The same picture in the same blink phase (the cursor and a cell blink).
    EXPECT_TRUE(WaitFor([&] {
      const std::optional<Image> after = Shot(window);
      return after && after->Pixels == before->Pixels;
    })) << "manager "
        << manager;
    kill(child_, SIGTERM);
    EXPECT_EQ(EndOfChild(), 255);
  }
}

// The title names the program and the host's long name of the picture the program
// opened.
TEST_F(SdlWindow, TitleNamesThePictureOpened) {
  std::ofstream(dir_ / "a-long-picture-name.ans") << "x\r\n";
  const std::string window = StartChild();
  ASSERT_FALSE(window.empty()) << "no window";
  const std::string title =
      "_NET_WM_NAME(UTF8_STRING) = \"Vuriduz \u2014 a-long-picture-name.ans\"\n";
  EXPECT_TRUE(WaitFor([&] { return X("xprop -id " + window + " _NET_WM_NAME") == title; }))
      << X("xprop -id " + window + " _NET_WM_NAME");
  kill(child_, SIGTERM);
  EXPECT_EQ(EndOfChild(), 255);
}

TEST_F(SdlWindow, ClosingEndsTheRunAsCtrlBreak) {
  const std::string window = StartChild();
  ASSERT_FALSE(window.empty()) << "no window";
  // Without a window manager there is no close button; SIGTERM reaches the same event
  // (SDL_QUIT) that closing the window sends.
  kill(child_, SIGTERM);
  EXPECT_EQ(EndOfChild(), 255);
}

// --- the real vuriduz in the window ----------------------------------------------------

// A picture with a blinking cell on a background, bright ones, and the line-drawing
// range beside other characters (the ninth dot), with a SAUCE record of `flags`.
std::string SaucedPicture(uint8_t flags) {
  std::string picture;
  for (int row = 0; row < 6; ++row) {
    picture += "\x1b[0;5;4" + std::to_string(row % 8) + ";3" + std::to_string(7 - row % 8) +
               "m blink " + std::to_string(row) + " \x1b[0;1;4" + std::to_string(row + 1) +
               "m bright \x1b[0m\xc4\xc4\xc3\xb3\xdb\xdc\xdf\xb0\xb1\xb2 \xc9\xcd\xbb ninth\r\n";
  }
  std::string record(128, '\0');
  record.replace(0, 7, "SAUCE00");
  record[94] = 1;  // character data
  record[95] = 1;  // ANSI
  record[105] = static_cast<char>(flags);
  return picture + "\x1a" + record;
}

// `image` cut to the centred width x height, as a window of its size centres a picture.
DecodedPng Centre(const DecodedPng& image, int width, int height) {
  DecodedPng cut{width, height};
  const int left = (image.Width - width) / 2, top = (image.Height - height) / 2;
  if (left < 0 || top < 0) return {};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      cut.Pixels.push_back(image.Pixels[size_t(top + y) * image.Width + left + x]);
  }
  return cut;
}

// A square-pixel picture at `scale` back at its own size: each scale x scale block must be
// one colour; empty when one is not.
DecodedPng ScaledBack(const DecodedPng& image, int scale) {
  DecodedPng back{image.Width / scale, image.Height / scale};
  for (int y = 0; y < image.Height; ++y) {
    for (int x = 0; x < image.Width; ++x) {
      const uint32_t p = image.Pixels[size_t(y) * image.Width + x];
      if (p != image.Pixels[size_t(y - y % scale) * image.Width + x - x % scale]) return {};
      if (y % scale == 0 && x % scale == 0) back.Pixels.push_back(p);
    }
  }
  return back;
}

// The mean difference of two pictures' channels, 0-255; 255 when their sizes differ.
double MeanDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  uint64_t difference = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    for (int shift : {0, 8, 16})
      difference += std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF));
  }
  return double(difference) / (double(a.size()) * 3);
}

class VuriduzWindow : public SdlWindow {
 protected:
  // Starts vuriduz in `cwd` with `arguments`, its standard error into dir_/stderr; each
  // of `variables` ("NAME=value", or "NAME" to unset it) over the tests' environment.
  bool Start(const fs::path& cwd, const std::vector<std::string>& arguments,
             const std::vector<std::string>& variables = {}) {
    std::vector<std::string> env;
    auto named = [](const std::string& a, const std::string& b) {
      return a.substr(0, a.find('=')) == b.substr(0, b.find('='));
    };
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (std::none_of(variables.begin(), variables.end(),
                       [&](const std::string& v) { return named(entry, v); })) {
        env.push_back(entry);
      }
    }
    for (const std::string& v : variables) {
      if (v.find('=') != std::string::npos) env.push_back(v);
    }
    for (const std::string& e : screen_->Environment()) env.push_back(e);
    env.push_back("SDL_VIDEODRIVER=x11");
    env.push_back("SDL_AUDIODRIVER=dummy");
    // Under the sanitizers: what the system's D-Bus library keeps at exit is none of
    // ours.
    std::ofstream(dir_ / "leaks.supp") << "leak:libdbus-1.so\n";
    env.push_back("LSAN_OPTIONS=print_suppressions=0:suppressions=" +
                  (dir_ / "leaks.supp").string());
    env.push_back(SdlReadsPastItsText());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {VURIDUZ_LIVE_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&child_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
      child_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (child_ <= 0) return false;
    WaitFor([&] { return !Window().empty(); });
    window_ = Window();
    if (window_.empty()) return false;
    X("xdotool windowfocus --sync " + window_);
    return true;
  }
  std::string Window() {
    std::istringstream ids(X("xdotool search --classname '^vuriduz$'"));
    std::string id;
    ids >> id;
    return id;
  }
  void Key(const std::string& keys) { X("xdotool key --delay 30 " + keys); }
  bool TitleHas(const std::string& text) {
    return WaitFor([&] {
      return X("xprop -id " + window_ + " _NET_WM_NAME").find(text) != std::string::npos;
    });
  }
  // Shots until the window shows one of `wants` (each of the window's size), near enough
  // for the renderer's smoothing of a 4:3 or stretched picture: a moment's picture is far
  // from every other moment's.
  bool Shows(const std::vector<DecodedPng>& wants) {
    return WaitFor([&] {
      const std::optional<Image> shot = Shot(window_);
      if (!shot) return false;
      return std::any_of(wants.begin(), wants.end(), [&](const DecodedPng& want) {
        return want.Width == shot->Width && want.Height == shot->Height &&
               MeanDifference(shot->Pixels, want.Pixels) < 3.0;
      });
    });
  }
  // The screenshot `name` in `dir`, once F2 has written it whole.
  DecodedPng Screenshot(const fs::path& dir, const std::string& name) {
    DecodedPng shot;
    WaitFor([&] {
      shot = DecodePng(ReadBytes(dir / name));
      return shot.Width > 0;
    });
    return shot;
  }
  // vuriduz-headless's pictures of `frames` with `keys` and `options`, run on `arguments`
  // in `cwd`.
  std::vector<DecodedPng> Headless(const fs::path& cwd, const std::string& keys,
                                   const std::vector<int64_t>& frames, const std::string& options,
                                   const std::string& arguments) {
    // (The names are built by appends: GCC 12's Release build warns falsely about
    // "h" + std::to_string(...).)
    auto image = [&](size_t i) {
      std::string name = "h";
      name += std::to_string(i);
      name += ".png";
      return dir_ / name;
    };
    std::string command = std::string(VURIDUZ_HEADLESS_PATH) + " --root / --cwd " + cwd.string() +
                          " --keys '" + keys + "' " + options;
    for (size_t i = 0; i < frames.size(); ++i)
      command += " --image " + std::to_string(frames[i]) + ":" + image(i).string();
    command += " -- " + arguments + " >/dev/null";
    EXPECT_EQ(std::system(command.c_str()) >> 8, 255) << command;
    std::vector<DecodedPng> images;
    for (size_t i = 0; i < frames.size(); ++i) images.push_back(DecodePng(ReadBytes(image(i))));
    return images;
  }
  std::string Stderr() {
    std::ifstream in(dir_ / "stderr");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string window_;
  // The pictures and the run's directories, named as their own 8.3 name: the program
  // gets them as DOS paths, and the aliases of the other tests' directories beside them
  // come and go while this one runs.
  const ScratchDrive scratch_{"vw"};
  const fs::path& tree_ = scratch_.Root();
};

// Two pictures whose records ask for iCE colours, 8 dots and 4:3 (A), and 9 dots and
// square pixels (B), viewed from the browser of a user who asked for a stretched
// picture: each screenshot shows what its moment's settings ask for, the same as
// vuriduz-headless's image of that moment; the browser has the user's settings back,
// with F3's iCE colours once the user pressed it.
TEST_F(VuriduzWindow, PicturesSetTheMonitorAndScreenshotsShowIt) {
  fs::create_directories(tree_ / "art");
  fs::create_directories(tree_ / "shots");
  std::ofstream(tree_ / "art" / "A.ANS", std::ios::binary) << SaucedPicture(0x0B);
  std::ofstream(tree_ / "art" / "B.ANS", std::ios::binary) << SaucedPicture(0x14);
  const std::string art = (tree_ / "art").string() + "/";
  const fs::path shots = tree_ / "shots";

  // The moments in vuriduz-headless, in a box of the window's size: each moment's image
  // in four frames, the blink phases, one of which is the screenshot's.
  const struct {
    const char* Name;
    const char* Title;  // the end of the window's title there
    int64_t Frame;      // the moment's first frame in the headless run
    bool IceByKey;      // after F3
    bool Square;        // square pixels: also at scale 1 against the screenshot halved
    int Width, Height;  // of the screenshot
  } moments[] = {
      {"the browser, stretched", "art\"", 100, false, false, 1500, 870},
      {"A: iCE, 8 dots, 4:3", "A.ANS\"", 250, false, false, 1160, 870},
      {"the browser again", "art\"", 400, false, false, 1500, 870},
      {"B: 9 dots, square", "B.ANS\"", 550, false, true, 1440, 800},
      {"B with F3's iCE", "B.ANS\"", 550, true, true, 1440, 800},
      {"the browser, F3's iCE stays", "art\"", 700, true, false, 1500, 870},
  };
  const std::string keys = "wait:150 down enter wait:150 esc wait:150 down enter wait:150 esc";
  const auto phases = [&](int64_t frame, const std::string& options) {
    return Headless(shots, keys, {frame, frame + 8, frame + 16, frame + 24},
                    "--limit 14 --sauce-settings on " + options, art);
  };
  std::vector<std::vector<DecodedPng>> boxed, square;
  for (const auto& m : moments) {
    const std::string ice = m.IceByKey ? " --ice" : "";
    boxed.push_back(phases(m.Frame, "--aspect stretch --size 1500x870" + ice));
    square.push_back(m.Square ? phases(m.Frame, "--aspect square" + ice)
                              : std::vector<DecodedPng>{});
  }

  ASSERT_TRUE(Start(shots, {"--aspect", "stretch", art})) << "no window: " << Stderr();
  // A size that no aspect fills at an integer scale: square is 1440 x 800 in it,
  // stretched 1500 x 870, 4:3 of 8-dot letters 1160 x 870.
  X("xdotool windowsize --sync " + window_ + " 1500 870");
  // Each moment: its title, then its picture in the window, then its screenshot (F2
  // takes the frame that begins next, as the monitor shows it then). The keys between
  // the moments follow each one's screenshot.
  const char* before[] = {"", "Down Return", "Escape", "Down Return", "F3", "Escape"};
  std::optional<Image> shown_a;  // A, as the window shows it
  std::vector<DecodedPng> taken;
  for (size_t i = 0; i < std::size(moments); ++i) {
    if (*before[i] != 0) Key(before[i]);
    ASSERT_TRUE(TitleHas(moments[i].Title)) << moments[i].Name;
    ASSERT_TRUE(Shows(boxed[i])) << moments[i].Name << ": not in the window";
    if (i == 1) shown_a = Shot(window_);
    Key("F2");
    char name[32];
    std::snprintf(name, sizeof name, "vuriduz-%04d.png", static_cast<int>(i) + 1);
    taken.push_back(Screenshot(shots, name));
  }
  X("xdotool key ctrl+c");
  EXPECT_EQ(EndOfChild(), 255);
  EXPECT_EQ(Stderr(), "screenshots: vuriduz-0001.png \u2026 vuriduz-0006.png (6) in " +
                          shots.string() + "\n");

  // The window shows A at 4:3, centred on black, smoothed by the renderer: near the
  // exact picture of the screenshot (edges spread a little wider), nothing outside it.
  ASSERT_TRUE(shown_a);
  ASSERT_EQ(shown_a->Width, 1500);
  ASSERT_EQ(shown_a->Height, 870);
  const DecodedPng& exact = taken[1];
  ASSERT_EQ(exact.Width, 1160);
  std::vector<uint32_t> middle;
  int outside = 0;
  for (int y = 0; y < shown_a->Height; ++y) {
    for (int x = 0; x < shown_a->Width; ++x) {
      const uint32_t p = shown_a->Pixels[size_t(y) * shown_a->Width + x];
      if (x < 170 || x >= 170 + 1160) {
        outside += p != 0;
      } else {
        middle.push_back(p);
      }
    }
  }
  EXPECT_EQ(outside, 0) << "pixels lit outside the 4:3 picture";
  EXPECT_LT(MeanDifference(middle, exact.Pixels), 3.0) << "the window's 4:3 picture";

  for (size_t i = 0; i < std::size(moments); ++i) {
    const auto& m = moments[i];
    const DecodedPng& shot = taken[i];
    ASSERT_EQ(shot.Width, m.Width) << m.Name;
    ASSERT_EQ(shot.Height, m.Height) << m.Name;
    EXPECT_TRUE(std::any_of(boxed[i].begin(), boxed[i].end(),
                            [&](const DecodedPng& image) {
                              return Centre(image, m.Width, m.Height).Pixels == shot.Pixels;
                            }))
        << m.Name << ": screenshot " << i + 1 << " is no headless frame of the moment";
    if (!m.Square) continue;
    // Square pixels at scale 2: every pixel doubled; halved, it is --image's frame.
    const DecodedPng back = ScaledBack(shot, 2);
    ASSERT_EQ(back.Width, 720) << m.Name;
    EXPECT_TRUE(std::any_of(square[i].begin(), square[i].end(),
                            [&](const DecodedPng& image) { return image.Pixels == back.Pixels; }))
        << m.Name << ": screenshot " << i + 1 << " halved is no --image of the moment";
  }
}

// --baud's speed is in the title, and F6-F8 step it.
TEST_F(VuriduzWindow, TheLineSpeedIsInTheTitle) {
  fs::create_directories(tree_ / "art");
  const std::string art = (tree_ / "art").string();
  ASSERT_TRUE(Start(tree_, {"--baud", "2400", art + "/"})) << "no window: " << Stderr();
  auto title = [&] { return X("xprop -id " + window_ + " _NET_WM_NAME"); };
  const std::string name = "_NET_WM_NAME(UTF8_STRING) = \"Vuriduz \u2014 " + art;
  const struct {
    const char* Keys;
    std::string Title;
  } steps[] = {
      {"", name + " \u2014 2400 baud\"\n"},      {"F7", name + " \u2014 9600 baud\"\n"},
      {"F6 F6", name + " \u2014 1200 baud\"\n"}, {"F8", name + "\"\n"},
      {"F6", name + " \u2014 115200 baud\"\n"},
  };
  for (const auto& step : steps) {
    if (*step.Keys != 0) X(std::string("xdotool key --delay 30 ") + step.Keys);
    EXPECT_TRUE(WaitFor([&] { return title() == step.Title; })) << title();
  }
  X("xdotool key ctrl+c");
  EXPECT_EQ(EndOfChild(), 255);
}

// With no session bus to be found, the window starts no bus of its own: libdbus would
// run dbus-launch from PATH (here a stand-in that leaves a mark).
TEST_F(VuriduzWindow, NoSessionBusIsLaunched) {
  fs::create_directories(tree_ / "art");
  fs::create_directories(tree_ / "bin");
  fs::create_directories(tree_ / "runtime");
  const fs::path launcher = tree_ / "bin" / "dbus-launch";
  std::ofstream(launcher) << "#!/bin/sh\necho \"$@\" >>\"" << (tree_ / "launched").string()
                          << "\"\nexit 1\n";
  fs::permissions(launcher, fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  ASSERT_TRUE(Start(tree_, {(tree_ / "art").string() + "/"},
                    {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR=" + (tree_ / "runtime").string(),
                     "PATH=" + (tree_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")}))
      << "no window: " << Stderr();
  // Focused, so the input method has been looked for too.
  auto title = [&] { return X("xprop -id " + window_ + " _NET_WM_NAME"); };
  ASSERT_TRUE(
      WaitFor([&] { return title().find((tree_ / "art").string()) != std::string::npos; }, 5000ms));
  X("xdotool key ctrl+c");
  EXPECT_EQ(EndOfChild(), 255);
  EXPECT_FALSE(fs::exists(tree_ / "launched")) << "dbus-launch ran";
}

// A directory that takes no screenshot (here: removed while vuriduz ran in it) is one
// line on standard error at the end, and nothing is written anywhere else.
TEST_F(VuriduzWindow, AScreenshotThatCannotBeWrittenIsOneLine) {
  fs::create_directories(tree_ / "art");
  fs::create_directories(tree_ / "gone");
  std::ofstream(tree_ / "art" / "A.ANS", std::ios::binary) << SaucedPicture(0x00);
  const std::string art = (tree_ / "art").string() + "/";
  const auto browser = Headless(tree_, "", {100, 108, 116, 124}, "--limit 4 --size 1440x800", art);
  const auto picture = Headless(tree_, "wait:150 down enter", {250, 258, 266, 274},
                                "--limit 6 --size 1440x800", art);
  ASSERT_TRUE(Start(tree_ / "gone", {art})) << "no window: " << Stderr();
  X("xdotool windowsize --sync " + window_ + " 1440 800");
  ASSERT_TRUE(TitleHas("art\"")) << "no browser";
  ASSERT_TRUE(Shows(browser)) << "no browser";
  fs::remove(tree_ / "gone");
  Key("F2");
  // The picture opened after F2 is in the window: a frame has begun since, and F2's
  // screenshot was tried.
  Key("Down Return");
  ASSERT_TRUE(TitleHas("A.ANS\"")) << "no picture";
  ASSERT_TRUE(Shows(picture)) << "no picture";
  X("xdotool key ctrl+c");
  EXPECT_EQ(EndOfChild(), 255);
  EXPECT_EQ(Stderr(), "cannot write a screenshot in " + (tree_ / "gone").string() +
                          ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(tree_ / "gone"));
  for (const auto& entry : fs::recursive_directory_iterator(tree_)) {
    EXPECT_EQ(entry.path().filename().string().rfind("vuriduz-", 0), std::string::npos)
        << entry.path();
  }
}

// Shift+F2 twice records what the window showed in between: a WebM video (VP9) under
// the first free name where vuriduz started, of about the time between the presses,
// named at the end with the screenshots; the title says it while it records.
TEST_F(VuriduzWindow, ShiftF2RecordsAVideoUntilPressedAgain) {
  fs::create_directories(tree_ / "art");
  fs::create_directories(tree_ / "here");
  std::ofstream(tree_ / "art" / "A.ANS", std::ios::binary) << SaucedPicture(0x00);
  std::ofstream(tree_ / "here" / "vuriduz-0001.webm") << "the user's own";
  ASSERT_TRUE(Start(tree_ / "here", {(tree_ / "art").string() + "/"})) << "no window: " << Stderr();
  auto title = [&] { return X("xprop -id " + window_ + " _NET_WM_NAME"); };
  const std::string recording = "recording (Shift+F2 stops)";
  ASSERT_TRUE(
      WaitFor([&] { return title().find((tree_ / "art").string()) != std::string::npos; }, 5000ms));
  X("xdotool key shift+F2");
  ASSERT_TRUE(WaitFor([&] { return title().find(recording) != std::string::npos; }, 5000ms))
      << title();
  const auto started = std::chrono::steady_clock::now();
  // The encoder has written a good part of the video: its file, hidden beside the
  // names, has grown past a header.
  auto part_size = [&] {
    uintmax_t size = 0;
    for (const auto& entry : fs::directory_iterator(tree_ / "here")) {
      if (entry.path().filename().string().rfind(".vuriduz-recording-", 0) == 0)
        size = std::max(size, entry.file_size());
    }
    return size;
  };
  X("xdotool key Down Down");
  EXPECT_TRUE(WaitFor([&] { return part_size() > 20000; }, 10000ms));
  X("xdotool key shift+F2");
  ASSERT_TRUE(WaitFor([&] { return title().find(recording) == std::string::npos; }, 5000ms));
  const double between =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  X("xdotool key ctrl+c");
  EXPECT_EQ(EndOfChild(), 255);
  EXPECT_EQ(Stderr(), "recordings: vuriduz-0002.webm in " + (tree_ / "here").string() + "\n");
  std::ifstream own(tree_ / "here" / "vuriduz-0001.webm");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(own), {}), "the user's own");
  const testing::DecodedVideo video = testing::ReadVideo(tree_ / "here" / "vuriduz-0002.webm");
  ASSERT_EQ(video.Error, "");
  EXPECT_EQ(video.Container.find("webm") != std::string::npos ||
                video.Container.find("matroska") != std::string::npos,
            true)
      << video.Container;
  EXPECT_EQ(video.VideoCodec, "vp9");
  EXPECT_EQ(video.Width, 720);
  EXPECT_EQ(video.Height, 400);
  ASSERT_FALSE(video.Pictures.empty());
  const double length = video.Pictures.back().Start - video.Pictures.front().Start + 1 / 70.086;
  EXPECT_NEAR(length, between, 0.5) << "between the presses: " << between << " s";
  EXPECT_EQ(part_size(), 0u) << "no temporary file left";
}

}  // namespace
}  // namespace host
#endif
