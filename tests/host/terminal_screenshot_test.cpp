// vuriduz in real terminal emulators on a virtual X server: a screenshot of the terminal
// shows the picture that `vuriduz-headless --image` writes, pixel for pixel at the same
// scale — in the browser, and stopped after a scroll at a scan line that is no row
// boundary — to within what the protocol carries (sixel's colours are percentages: each
// channel within 2; kitty's exact); nothing else is drawn around it, and leaving takes it
// away. xterm speaks sixel, kitty its own protocol. Skipped where Xvfb, xdotool,
// ImageMagick or the terminal is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/host/virtual_screen.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_drive.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace xvfb;
using vuriduz::testing::ScratchDrive;
using vuriduz::testing::StartProgram;

constexpr int kScreenWidth = 1400, kScreenHeight = 900;
constexpr int kPictureWidth = 720, kPictureHeight = 400;

// A picture taller than the screen, in every colour pair, with text and shades.
std::string TallPicture() {
  std::string picture;
  for (int row = 0; row < 60; ++row) {
    for (int segment = 0; segment < 8; ++segment) {
      const int fg = (row + segment) % 16, bg = (row / 2 + segment) % 8;
      picture += "\x1b[0;" + std::string(fg >= 8 ? "1;" : "") + std::to_string(30 + fg % 8) + ";" +
                 std::to_string(40 + bg) + "m";
      picture += "\xdb\xb2\xb1\xb0 r" + std::to_string(row % 10) + " \xc4\xc5";
    }
    picture += "\x1b[0m\r\n";
  }
  return picture;
}

// Where `want` (kPictureWidth x kPictureHeight) lies in `shot` with every channel within
// `tolerance`; nothing when it is nowhere.
std::optional<std::pair<int, int>> Find(const Image& shot, const Image& want, int tolerance) {
  const auto near = [&](uint32_t a, uint32_t b) {
    for (int shift = 0; shift <= 16; shift += 8) {
      const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      if (std::abs(d) > tolerance) return false;
    }
    return true;
  };
  const auto at = [&](int x, int y, int ox, int oy) {
    return near(shot.Pixels[static_cast<size_t>(oy + y) * shot.Width + ox + x],
                want.Pixels[static_cast<size_t>(y) * want.Width + x]);
  };
  for (int oy = 0; oy + want.Height <= shot.Height; ++oy) {
    for (int ox = 0; ox + want.Width <= shot.Width; ++ox) {
      // A few spread pixels first, then all of them.
      bool maybe = true;
      for (int k = 0; k < 64 && maybe; ++k)
        maybe = at(k * 37 % want.Width, k * 53 % want.Height, ox, oy);
      if (!maybe) continue;
      bool all = true;
      for (int y = 0; y < want.Height && all; ++y)
        for (int x = 0; x < want.Width && all; ++x) all = at(x, y, ox, oy);
      if (all) return std::make_pair(ox, oy);
    }
  }
  return std::nullopt;
}

// Pixels of `shot` outside the picture at (x, y) and a margin along its edges (the
// terminal's own border) that are not black.
int Garbage(const Image& shot, int x, int y, int margin) {
  int count = 0;
  for (int row = margin; row < shot.Height - margin; ++row) {
    for (int column = margin; column < shot.Width - margin; ++column) {
      const bool inside =
          column >= x && column < x + kPictureWidth && row >= y && row < y + kPictureHeight;
      const uint32_t p = shot.Pixels[static_cast<size_t>(row) * shot.Width + column];
      if (!inside && ((p >> 16 & 0xFF) > 2 || (p >> 8 & 0xFF) > 2 || (p & 0xFF) > 2)) ++count;
    }
  }
  return count;
}

struct Terminal {
  const char* Program;
  int Tolerance;
  // The command that runs `script` in a window of the terminal.
  std::string (*Command)(const std::string& script);
  friend void PrintTo(const Terminal& terminal, std::ostream* out) { *out << terminal.Program; }
};

std::string Xterm(const std::string& script) {
  // A VT340 has sixel and says so in its device attributes; 16 colour registers are all
  // the picture needs, 256 do no harm.
  return "xterm -ti vt340 -xrm 'XTerm*decTerminalID: vt340' -xrm 'XTerm*numColorRegisters: 256' "
         "-geometry 140x40+0+0 -e sh -c " +
         Quoted(script);
}

std::string Kitty(const std::string& script) {
  // kitty wants OpenGL 3.3: Mesa's software renderer has it.
  return "env LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o remember_window_size=no "
         "-o initial_window_width=900 -o initial_window_height=540 -o linux_display_server=x11 "
         "sh -c " +
         Quoted(script);
}

class TerminalScreenshot : public ::testing::TestWithParam<Terminal> {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import", GetParam().Program}) {
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    drive_.Write("TALL.ANS", TallPicture());
    screen_.emplace(kScreenWidth, kScreenHeight);
    ASSERT_FALSE(screen_->Display().empty()) << "Xvfb gave no display";
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      WaitExit(pid_, kPatience);
    }
    screen_.reset();
  }

  std::string X(const std::string& command) {
    const std::vector<std::string> env = screen_->Environment();
    return Output(env[0] + " " + env[1] + " " + command);
  }

  // The terminal running vuriduz in the picture's tree; its window, or "" when none came.
  std::string Start() {
    const std::string root = drive_.Root().string();
    // vuriduz itself gets no display (it would open its own window) and no multiplexer.
    const std::string script = "cd " + Quoted(root) +
                               " && env -u DISPLAY -u WAYLAND_DISPLAY -u TMUX -u STY "
                               "SDL_AUDIODRIVER=dummy " VURIDUZ_LIVE_PATH " 2>" +
                               Quoted(files_.Path("err").string()) + "; echo $? > " +
                               Quoted(files_.Path("rc").string()) + "; sleep 600";
    // The terminal is our own child, so that the pid killed at the end is never another
    // process's that took the number of a terminal that ended early.
    const std::vector<std::string> env = screen_->Environment();
    const std::string command =
        "exec env " + env[0] + " " + env[1] + " " + GetParam().Command(script);
    pid_ = StartProgram({"sh", "-c", command}, "/dev/null", files_.Path("terminal.err"));
    if (pid_ <= 0) return "";
    // The terminal's window is the one shown on this screen of our own.
    std::string window;
    WaitFor([&] {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;  // it ended: no window comes
        return true;
      }
      window = X(std::string("xdotool search --onlyvisible --class ") + GetParam().Program);
      window = window.substr(0, window.find('\n'));
      return !window.empty() && window.find_first_not_of("0123456789") == std::string::npos;
    });
    if (!window.empty()) X("xdotool windowfocus --sync " + window);
    return window;
  }

  std::optional<Image> Shot(const std::string& window) {
    const fs::path file = files_.Path("shot.ppm");
    fs::remove(file);
    // import asks for a click when the window is not there: bounded.
    X("timeout 10 import -window " + window + " -depth 8 ppm:" + file.string());
    return ReadPpm(file);
  }

  // The pictures of the headless runs of each of `runs` (keys, and the frames whose
  // pictures are wanted), run side by side, on the same drive C: as the live run's (the
  // file system's root), in the same directory. Nothing for a picture not written.
  std::vector<std::optional<Image>> Headless(
      const std::vector<std::pair<std::string, std::vector<int>>>& runs) {
    const std::string root = drive_.Root().string();
    std::string command;
    std::vector<fs::path> files;
    for (const auto& [keys, frames] : runs) {
      command += std::string(VURIDUZ_HEADLESS_PATH) + " --root / --cwd " + Quoted(root) +
                 " --keys " + Quoted(keys);
      for (const int frame : frames) {
        files.push_back(files_.Path("want" + std::to_string(files.size()) + ".ppm"));
        command += " --image " + std::to_string(frame) + ":" + files.back().string();
      }
      command += " >/dev/null & ";
    }
    Output(command + "wait");
    std::vector<std::optional<Image>> images;
    for (const fs::path& file : files) images.push_back(ReadPpm(file));
    return images;
  }

  // Shots until one shows one of `wants` (within the terminal's tolerance) and nothing
  // around it; the reason of the last mismatch otherwise.
  std::string Shows(const std::string& window, const std::vector<Image>& wants) {
    std::string why = "no screenshot";
    std::optional<Image> shot;
    const bool shown = WaitFor([&] {
      shot = Shot(window);
      if (!shot) return false;
      // One scroll position shifted by a few lines can look like another where the
      // picture's edge rows are black: it is the one with nothing around it.
      why = "the picture is not there";
      for (const Image& want : wants) {
        const auto place = Find(*shot, want, GetParam().Tolerance);
        if (!place) continue;
        const int garbage = Garbage(*shot, place->first, place->second, 4);
        if (garbage == 0) return true;
        why = std::to_string(garbage) + " pixels drawn around the picture at " +
              std::to_string(place->first) + "," + std::to_string(place->second);
      }
      return false;
    });
    if (shown) return "";
    if (shot) why += "; the screen shows " + Seen(*shot);
    return why + "; vuriduz said: " + files_.Read("err") +
           "; the terminal said: " + files_.Read("terminal.err");
  }

  // Which of the pictures the test knows `shot` shows, for a failure's message.
  std::string Seen(const Image& shot) {
    std::string seen;
    for (const auto& [name, image] : known_) {
      if (Find(shot, image, GetParam().Tolerance)) seen += (seen.empty() ? "" : ", ") + name;
    }
    return seen.empty() ? "none of the known pictures" : seen;
  }

  std::vector<std::pair<std::string, Image>> known_;
  ScratchDrive drive_{"ts"}, files_;
  std::optional<VirtualScreen> screen_;
  pid_t pid_ = -1;
};

TEST_P(TerminalScreenshot, ShowsTheBrowserAndAScrollAsHeadlessDoes) {
  // The browser; then TALL.ANS opened, and one Down, which moves the picture by 12, 15 or
  // 18 scan lines as the friction's phase has it when the key comes: never a whole row.
  std::vector<std::pair<std::string, std::vector<int>>> runs;
  for (const int wait : {20, 21, 22}) {
    runs.push_back({"wait:30 down enter wait:" + std::to_string(wait) + " down wait:60 esc esc",
                    {25, 45, 30 + wait + 40}});
  }
  // The highlight on the picture's line, before Enter.
  runs.push_back({"wait:30 down wait:200 esc", {45}});
  const std::vector<std::optional<Image>> images = Headless(runs);
  for (const auto& image : images) {
    ASSERT_TRUE(image) << "a headless picture not written";
    ASSERT_EQ(image->Width, kPictureWidth);
  }
  const Image& browser = *images[0];
  const Image& opened = *images[1];
  const std::vector<Image> scrolled{*images[2], *images[5], *images[8]};
  const Image& highlighted = *images[9];
  known_ = {{"the browser", browser},       {"the highlight", highlighted},
            {"the picture opened", opened}, {"a scroll", scrolled[0]},
            {"a scroll", scrolled[1]},      {"a scroll", scrolled[2]}};

  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << GetParam().Program
                               << " showed no window: " << files_.Read("terminal.err")
                               << "; the screen's size: " << X("xdotool getdisplaygeometry");
  EXPECT_EQ(Shows(window, {browser}), "") << "the browser";
  // One key at a time, each once its effect is seen: a loaded terminal may take two keys
  // sent together as they come, or later.
  X("xdotool key Down");
  ASSERT_EQ(Shows(window, {highlighted}), "") << "the highlight moved";
  X("xdotool key Return");
  ASSERT_EQ(Shows(window, {opened}), "") << "the picture opened";
  X("xdotool key Down");
  EXPECT_EQ(Shows(window, scrolled), "") << "after a scroll";

  // Leaving takes the picture off and leaves the last screen's text.
  X("xdotool key --delay 100 Escape Escape");
  EXPECT_TRUE(WaitFor([&] { return !files_.Read("rc").empty(); }));
  EXPECT_EQ(files_.Read("rc"), "0\n") << files_.Read("err");
  const std::optional<Image> after = Shot(window);
  ASSERT_TRUE(after);
  for (const Image& want : scrolled) EXPECT_FALSE(Find(*after, want, GetParam().Tolerance));
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalScreenshot,
                         ::testing::Values(Terminal{"xterm", 2, Xterm},
                                           Terminal{"kitty", 0, Kitty}),
                         [](const ::testing::TestParamInfo<Terminal>& info) {
                           return std::string(info.param.Program);
                         });

}  // namespace
}  // namespace host
