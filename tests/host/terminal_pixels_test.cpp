// The terminal front-end with pixels: what a terminal's answers (or its silence) make of
// it, where the picture goes, how frames wait for a slow terminal, and how the picture
// goes away again. The terminal is a fake one on a pseudo-terminal
// (tests/support/fake_terminal.h); the real ones are in terminal_screenshot_test.cpp.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pc/keyboard.h"
#include "pc/vga_display.h"
#include "term/terminal_frontend.h"
#include "term/terminal_picture.h"
#include "term/terminal_signals.h"
#include "tests/support/fake_terminal.h"

extern char** environ;

namespace host {
namespace {

using namespace std::chrono_literals;
using graphics::PixelSize;
using graphics::TerminalReplies;
using vuriduz::testing::FakeTerminal;
using Kind = FakeTerminal::Kind;
using Clock = std::chrono::steady_clock;

size_t Count(const std::string& haystack, const std::string& needle) {
  size_t count = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++count;
  return count;
}

// ---------------------------------------------------------------------------------------
// What the answers allow, and where the picture goes

TEST(TerminalPicture, AbilitiesFromTheAnswers) {
  const graphics::KittyReply ok{kKittyQueryId, true, "OK"};
  const graphics::KittyReply error{kKittyQueryId, false, "EINVAL:no"};
  const graphics::KittyReply shared_ok{kKittySharedMemoryQueryId, true, "OK"};
  const graphics::KittyReply shared_error{kKittySharedMemoryQueryId, false, "EBADF:no"};
  const graphics::KittyReply other_id{42, true, "OK"};
  const struct {
    const char* name;
    bool primary, sixel;
    std::vector<graphics::KittyReply> kitty;
    PictureProtocol protocol;
    bool shared;
  } cases[] = {
      {"nothing came", false, false, {}, PictureProtocol::kCells, false},
      {"no primary DA: too late or wrong",
       false,
       true,
       {ok, shared_ok},
       PictureProtocol::kCells,
       false},
      {"a plain terminal", true, false, {}, PictureProtocol::kCells, false},
      {"sixel", true, true, {}, PictureProtocol::kSixel, false},
      {"kitty over sixel", true, true, {ok}, PictureProtocol::kKitty, false},
      {"kitty here", true, false, {ok, shared_ok}, PictureProtocol::kKitty, true},
      {"kitty far away", true, false, {ok, shared_error}, PictureProtocol::kKitty, false},
      {"a kitty error", true, true, {error}, PictureProtocol::kSixel, false},
      {"shared memory alone is no kitty", true, false, {shared_ok}, PictureProtocol::kCells, false},
      {"another image's answer", true, false, {other_id}, PictureProtocol::kCells, false},
  };
  for (const auto& c : cases) {
    TerminalReplies replies;
    replies.PrimaryAttributes = c.primary;
    replies.Sixel = c.sixel;
    replies.Kitty = c.kitty;
    replies.SixelMaxSize = PixelSize{1000, 1000};
    const PictureAbilities abilities = AbilitiesFrom(replies);
    EXPECT_EQ(abilities.Protocol, c.protocol) << c.name;
    EXPECT_EQ(abilities.SharedMemory, c.shared) << c.name;
    EXPECT_EQ(abilities.SixelMaxSize.has_value(), c.protocol == PictureProtocol::kSixel) << c.name;
  }
}

TEST(TerminalPicture, KittySaysSoInTermOrItsWindowId) {
  const struct {
    const char *term, *window;
    bool kitty;
  } cases[] = {
      {"xterm-kitty", nullptr, true}, {"xterm-256color", "1", true},
      {"xterm-256color", "", false},  {"xterm-kitty-direct", nullptr, false},
      {nullptr, nullptr, false},      {"xterm", nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LooksLikeKitty(c.term, c.window), c.kitty)
        << (c.term ? c.term : "(none)") << " " << (c.window ? c.window : "(none)");
  }
}

TEST(TerminalPicture, MultiplexersAreTmuxScreenAndTheirTerms) {
  const struct {
    const char *term, *tmux, *sty;
    bool behind;
  } cases[] = {
      {"xterm-256color", nullptr, nullptr, false},
      {"xterm-kitty", "", "", false},
      {nullptr, nullptr, nullptr, false},
      {"xterm", "/tmp/tmux-0/default,123,0", nullptr, true},
      {"xterm", nullptr, "1234.pts-0.host", true},
      {"screen", nullptr, nullptr, true},
      {"screen.xterm-256color", nullptr, nullptr, true},
      {"tmux-256color", nullptr, nullptr, true},
      {"st-256color", nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BehindMultiplexer(c.term, c.tmux, c.sty), c.behind)
        << (c.term ? c.term : "(no TERM)") << " " << (c.tmux ? c.tmux : "-") << " "
        << (c.sty ? c.sty : "-");
  }
}

TEST(TerminalPicture, CellSizeFromTheReportTheKernelOrTheWindow) {
  TerminalReplies replies;
  EXPECT_EQ(CellSizeOf(replies, {0, 0}, 80, 25), std::nullopt);
  // xterm counts its border in: 100 x 30 cells of 6 x 13 in 604 x 394 pixels.
  EXPECT_EQ(CellSizeOf(replies, {604, 394}, 100, 30), (PixelSize{6, 13}));
  replies.WindowPixels = PixelSize{800, 600};
  replies.Rows = 30, replies.Columns = 100;
  EXPECT_EQ(CellSizeOf(replies, {0, 0}, 100, 30), (PixelSize{8, 20}));
  replies.CellPixels = PixelSize{10, 22};
  EXPECT_EQ(CellSizeOf(replies, {604, 394}, 100, 30), (PixelSize{10, 22}));
  // Sizes no font has are wrong answers: the next source is asked.
  replies.CellPixels = PixelSize{1, 1};
  EXPECT_EQ(CellSizeOf(replies, {604, 394}, 100, 30), (PixelSize{6, 13}));
  replies = {};
  EXPECT_EQ(CellSizeOf(replies, {100, 30}, 100, 30), std::nullopt);
  EXPECT_EQ(CellSizeOf(replies, {60000, 60000}, 10, 10), std::nullopt);
}

TEST(TerminalPicture, LayoutFitsCentresAndKeepsSixelOffTheLastRow) {
  const PictureAbilities kitty{PictureProtocol::kKitty};
  const PictureAbilities sixel{PictureProtocol::kSixel};
  const PictureAbilities small_sixel{PictureProtocol::kSixel, false, PixelSize{1000, 1000}};
  const struct {
    const char* name;
    int frame_width;
    TerminalGeometry terminal;
    PictureAbilities abilities;
    PictureLayout want;
  } cases[] = {
      {"once, centred in cells", 720, {100, 30, {9, 18}}, kitty, {{720, 400}, 4, 11, 80, 23}},
      {"twice", 720, {170, 46, {9, 18}}, kitty, {{1440, 800}, 1, 6, 160, 45}},
      {"kitty: 45 rows are enough for twice",
       720,
       {170, 45, {9, 18}},
       kitty,
       {{1440, 800}, 1, 6, 160, 45}},
      {"sixel keeps off the last row",
       720,
       {170, 45, {9, 18}},
       sixel,
       {{720, 400}, 11, 46, 80, 23}},
      {"the largest sixel image",
       720,
       {250, 60, {9, 18}},
       small_sixel,
       {{720, 400}, 19, 86, 80, 23}},
      {"8-dot letters", 640, {100, 30, {8, 16}}, kitty, {{640, 400}, 3, 11, 80, 25}},
      {"smaller: the ninth column first",
       720,
       {80, 26, {8, 16}},
       kitty,
       {{640, 400}, 1, 1, 80, 25}},
      // Shrunk further, letters would lose strokes ("HARBOUR" read "HORBOUR"): cells.
      {"a row short of 640x400", 720, {80, 24, {8, 16}}, kitty, {}},
      {"a default xterm's 6x13 cells", 720, {80, 24, {6, 13}}, kitty, {}},
      {"8-dot letters a column short", 640, {79, 25, {8, 16}}, kitty, {}},
      {"too small for pixels", 720, {20, 6, {8, 16}}, kitty, {}},
      // Cells no font has but a terminal may claim: the picture stays within 4096 pixels.
      {"absurd cells", 720, {80, 25, {512, 1024}}, kitty, {{3600, 2000}, 12, 37, 8, 2}},
      {"absurd cells, sixel", 720, {80, 25, {512, 1024}}, sixel, {{3600, 2000}, 12, 37, 8, 2}},
      {"no cell size", 720, {100, 30, {0, 0}}, kitty, {}},
      {"a sixel terminal of one row", 720, {100, 1, {9, 18}}, sixel, {}},
      {"cells", 720, {100, 30, {9, 18}}, PictureAbilities{}, {}},
  };
  for (const auto& c : cases) {
    PictureLayout want = c.want;
    if (!want.Empty()) want.Cell = c.terminal.Cell;
    EXPECT_EQ(LayOutPicture(c.frame_width, 400, c.terminal, c.abilities), want) << c.name;
  }
}

// The monitor's aspect: 4:3 at the height of the square picture, as the window shows it;
// stretched, the whole box; neither where the square picture does not fit once.
TEST(TerminalPictureLayout, FollowsTheMonitorsAspect) {
  const PictureAbilities kitty{.Protocol = PictureProtocol::kKitty};
  const struct {
    const char* name;
    int frame_width;
    TerminalGeometry terminal;
    Aspect aspect;
    graphics::ImageSize size;
  } cases[] = {
      {"4:3 at twice", 720, {170, 62, {9, 18}}, Aspect::kFourThree, {1067, 800}},
      {"4:3 where 4:3 of the width would not fit twice",
       720,
       {170, 45, {9, 18}},
       Aspect::kFourThree,
       {1067, 800}},
      {"4:3 at once", 720, {100, 30, {9, 18}}, Aspect::kFourThree, {533, 400}},
      {"4:3 of 8-dot letters", 640, {100, 30, {8, 18}}, Aspect::kFourThree, {533, 400}},
      {"4:3 of the 8-dot form", 720, {80, 25, {8, 16}}, Aspect::kFourThree, {533, 400}},
      {"4:3 too small", 720, {80, 24, {8, 16}}, Aspect::kFourThree, {0, 0}},
      {"stretched", 720, {100, 30, {9, 18}}, Aspect::kStretch, {900, 540}},
      {"stretched too small", 720, {70, 30, {9, 18}}, Aspect::kStretch, {0, 0}},
      {"square as before", 720, {170, 45, {9, 18}}, Aspect::kSquare, {1440, 800}},
  };
  for (const auto& c : cases) {
    const PictureLayout layout = LayOutPicture(c.frame_width, 400, c.terminal, kitty, c.aspect);
    EXPECT_EQ(layout.Size.Width, c.size.Width) << c.name;
    EXPECT_EQ(layout.Size.Height, c.size.Height) << c.name;
    EXPECT_LE(layout.Size.Width, c.terminal.Columns * c.terminal.Cell.Width) << c.name;
    EXPECT_LE(layout.Size.Height, c.terminal.Rows * c.terminal.Cell.Height) << c.name;
  }
}

// ---------------------------------------------------------------------------------------
// The front-end on a fake terminal

// A display over memory of its own, every row different.
struct Display {
  Display() {
    for (int cell = 0; cell < 0x8000; ++cell) {
      memory[2 * cell] = static_cast<uint8_t>('A' + cell % 50);
      memory[2 * cell + 1] = static_cast<uint8_t>((cell / 80 * 3 + cell) % 0x7F + 1);
    }
    state.Memory = memory.data();
    state.CursorStart = 0x20;  // no cursor: it would blink
  }
  // Scan line `line` of the picture at the top.
  const pc::DisplayState& At(int line) {
    state.StartAddress = static_cast<uint16_t>(line / 16 * 80);
    state.PresetRowScan = static_cast<uint8_t>(line % 16);
    return state;
  }
  std::vector<uint8_t> memory = std::vector<uint8_t>(0x10000);
  pc::DisplayState state;
};

class TerminalPixels : public ::testing::Test {
 protected:
  void SetUp() override { InstallTerminalSignals(); }
  // A front-end entered on `terminal`; how long Enter took in `took`.
  std::unique_ptr<TerminalFrontend> Entered(FakeTerminal& terminal,
                                            Clock::duration* took = nullptr) {
    if (terminal.Slave() < 0) return nullptr;
    auto frontend = std::make_unique<TerminalFrontend>(terminal.Slave(), terminal.Slave());
    const auto start = Clock::now();
    if (!frontend->Enter()) return nullptr;
    if (took) *took = Clock::now() - start;
    return frontend;
  }
  // Frames at the machine's rate for `frames` (or for `duration`), the picture `step`
  // scan lines further each. Returns the longest a frame took to hand over.
  Clock::duration Run(TerminalFrontend& frontend, int frames, int step = 0,
                      Clock::duration duration = {}) {
    step_ = step;
    Clock::duration longest{};
    const auto end = Clock::now() + duration;
    for (int k = 0; duration.count() > 0 ? Clock::now() < end : k < frames; ++k) {
      const auto start = Clock::now();
      const int64_t frame = frame_++;
      display_.state.Frame = frame;
      frontend.FrameBegins(frame, display_.At(static_cast<int>(frame) * step_ % 4000));
      frontend.PollInput(0, keyboard_);
      longest = std::max(longest, Clock::now() - start);
      frontend.Sleep(frontend.HostNow() + 14'000'000);
    }
    return longest;
  }
  // The machine goes on with the picture as it is until the terminal has had all: what
  // waits to be written goes out only while the front-end is called.
  void Settle(TerminalFrontend& frontend, FakeTerminal& terminal) {
    const auto end = Clock::now() + 5s;
    uint64_t seen = terminal.BytesReceived();
    for (int quiet = 0; quiet < 5 && Clock::now() < end;) {
      display_.state.Frame = frame_;
      frontend.FrameBegins(frame_, display_.state);
      ++frame_;
      frontend.PollInput(0, keyboard_);
      frontend.Sleep(frontend.HostNow() + 14'000'000);
      terminal.WaitQuiet(10ms, 1s);
      quiet = terminal.BytesReceived() == seen ? quiet + 1 : 0;
      seen = terminal.BytesReceived();
    }
  }
  int64_t frame_ = 0;
  int step_ = 0;
  Display display_;
  pc::Keyboard keyboard_;
};

// The environment of a terminal in tmux, for as long as it lives.
class TmuxEnvironment {
 public:
  TmuxEnvironment() {
    const char* tmux = getenv("TMUX");
    if (tmux) saved_ = tmux;
    setenv("TMUX", "/tmp/tmux-0/default,1,0", 1);
  }
  ~TmuxEnvironment() {
    if (saved_) {
      setenv("TMUX", saved_->c_str(), 1);
    } else {
      unsetenv("TMUX");
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(TerminalPixels, WhatTheTerminalAnswersDecides) {
  const struct {
    const char* name;
    FakeTerminal::Options options;
    PictureProtocol protocol;
    bool waits;  // for the whole reply timeout
  } cases[] = {
      {"silent", {.Type = Kind::kSilent}, PictureProtocol::kCells, true},
      {"plain", {.Type = Kind::kPlain}, PictureProtocol::kCells, false},
      {"sixel", {.Type = Kind::kSixel}, PictureProtocol::kSixel, false},
      {"kitty", {.Type = Kind::kKitty}, PictureProtocol::kKitty, false},
      {"kitty here", {.Type = Kind::kKittyLocal}, PictureProtocol::kKitty, false},
      {"answers that come too late",
       {.Type = Kind::kKitty, .FirstAnswerDelay = 400ms},
       PictureProtocol::kCells,
       true},
      {"answers a little late",
       {.Type = Kind::kSixel, .FirstAnswerDelay = 60ms},
       PictureProtocol::kSixel,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal terminal(c.options);
    Clock::duration took{};
    auto frontend = Entered(terminal, &took);
    ASSERT_TRUE(frontend) << "no pseudo-terminal";
    EXPECT_EQ(frontend->Protocol(), c.protocol);
    if (c.waits) {
      EXPECT_GE(took, std::chrono::nanoseconds(TerminalFrontend::kReplyTimeout));
    } else {
      EXPECT_LT(took, std::chrono::nanoseconds(TerminalFrontend::kReplyTimeout));
    }
    EXPECT_LT(took, 1s);
  }
}

// tmux or screen in between, or --cells: nothing is asked, the cells are drawn.
TEST_F(TerminalPixels, BehindTmuxOrWithCellsNothingIsAsked) {
  for (const bool tmux : {true, false}) {
    SCOPED_TRACE(tmux ? "tmux" : "--cells");
    FakeTerminal terminal({.Type = Kind::kKittyLocal});
    ASSERT_GE(terminal.Slave(), 0);
    std::optional<TmuxEnvironment> environment;
    if (tmux) environment.emplace();
    TerminalFrontend frontend(terminal.Slave(), terminal.Slave(), {.Cells = !tmux});
    ASSERT_TRUE(frontend.Enter());
    EXPECT_EQ(frontend.Protocol(), PictureProtocol::kCells);
    Run(frontend, 3);
    terminal.WaitQuiet(50ms, 2s);
    const std::string sent = terminal.TakeReceived();
    EXPECT_EQ(sent.find("\x1b_G"), std::string::npos);
    EXPECT_EQ(sent.find("\x1b[c"), std::string::npos);
    EXPECT_NE(sent.find("\x1b[38;2;"), std::string::npos) << "no cells";
  }
}

// Keys typed while the terminal is asked are the program's; answers that come after the
// wait was given up are taken out of the input all the same, split as they may be.
TEST_F(TerminalPixels, KeysAroundTheAnswersEarlyAndLate) {
  for (const auto delay : {100ms, 400ms}) {
    SCOPED_TRACE(delay.count());
    FakeTerminal terminal({.Type = Kind::kKitty, .FirstAnswerDelay = delay});
    ASSERT_GE(terminal.Slave(), 0);
    std::thread typist([&] {
      std::this_thread::sleep_for(30ms);
      terminal.Type("x\x1b[A");
    });
    auto frontend = Entered(terminal);
    typist.join();
    ASSERT_TRUE(frontend);
    // After the late answers: a key, an answer cut in two, another key.
    std::this_thread::sleep_for(delay + 50ms);
    const auto poll = [&](int times) {
      for (int i = 0; i < times; ++i) {
        frontend->PollInput(0, keyboard_);
        std::this_thread::sleep_for(2ms);
      }
    };
    terminal.Type("y\x1b[6;1");
    poll(5);
    terminal.Type("8;9tz");
    poll(40);
    std::vector<uint16_t> words;
    while (auto word = keyboard_.Take()) words.push_back(*word);
    EXPECT_EQ(words, (std::vector<uint16_t>{
                         pc::KeyWordForCharacter('x'), pc::KeyWordForScan(pc::scan::kUp),
                         pc::KeyWordForCharacter('y'), pc::KeyWordForCharacter('z')}));
  }
}

// A slow terminal gets a frame when it has taken the last: a second of scrolling at
// 200 KB/s, or 200 ms away, is a few frames, not seventy queued behind each other, and
// the machine hands each frame over without waiting. A terminal whose answers are lost
// gets a frame a second.
TEST_F(TerminalPixels, FramesWaitForASlowTerminal) {
  const struct {
    const char* name;
    FakeTerminal::Options options;
    int least, most;
  } cases[] = {
      {"kitty at 200 KB/s", {.Type = Kind::kKitty, .BytesPerSecond = 200'000}, 2, 12},
      {"sixel at 200 KB/s", {.Type = Kind::kSixel, .BytesPerSecond = 200'000}, 2, 12},
      // Two frames on their way at most: two a round trip.
      {"kitty 200 ms away", {.Type = Kind::kKittyLocal, .AnswerLatency = 200ms}, 6, 12},
      {"sixel answering nothing", {.Type = Kind::kSixel, .AnswerFrames = false}, 2, 2},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    c.options.Keep = false;
    FakeTerminal terminal(c.options);
    auto frontend = Entered(terminal);
    ASSERT_TRUE(frontend);
    const Clock::duration longest = Run(*frontend, 0, 3, 900ms);
    EXPECT_LT(longest, 200ms);
    terminal.WaitQuiet(50ms, 5s);
    EXPECT_GE(terminal.Frames(), c.least);
    EXPECT_LE(terminal.Frames(), c.most);
    if (!c.options.AnswerFrames) {
      Run(*frontend, 0, 3, 1000ms);  // past the time an answer has
      terminal.WaitQuiet(50ms, 5s);
      EXPECT_GE(terminal.Frames(), 3);
      EXPECT_LE(terminal.Frames(), 5);
    }
  }
}

// Cells too: a terminal slower than the picture changes gets fewer frames, and the
// machine is never held up writing one; the last frame still arrives whole.
TEST_F(TerminalPixels, CellsWaitForASlowTerminal) {
  FakeTerminal terminal({.Type = Kind::kPlain, .BytesPerSecond = 20'000});
  auto frontend = Entered(terminal);
  ASSERT_TRUE(frontend);
  // Thirteen rows further each frame: every frame is more than a second of this line.
  const Clock::duration longest = Run(*frontend, 0, 16 * 13, 900ms);
  EXPECT_LT(longest, 200ms);
  Settle(*frontend, terminal);
  // The text of the picture's last row, as the cells sent it: the characters without the
  // sequences between them.
  std::string text;
  const std::string received = terminal.TakeReceived();
  for (size_t i = 0; i < received.size(); ++i) {
    if (received[i] != '\x1b') {
      text += received[i];
      continue;
    }
    if (i + 1 < received.size() && received[i + 1] == '[') {
      i += 2;
      while (i < received.size() && (received[i] < 0x40 || received[i] > 0x7E)) ++i;
    }
  }
  const pc::DisplayState& last = display_.state;
  std::string bottom_row;
  for (int x = 0; x < 80; ++x)
    bottom_row += static_cast<char>(last.Memory[2 * (last.StartAddress + 24 * 80 + x)]);
  EXPECT_NE(text.rfind(bottom_row), std::string::npos) << bottom_row;
}

// A still picture costs nothing after its first frame; kitty's picture is replaced under
// its one image id; sixel sends only the changed cell rows, never into the last row.
TEST_F(TerminalPixels, ChangesOnlyAndInPlace) {
  for (const Kind kind : {Kind::kKitty, Kind::kKittyLocal, Kind::kSixel}) {
    SCOPED_TRACE(static_cast<int>(kind));
    FakeTerminal terminal({.Type = kind, .Columns = 100, .Rows = 30});
    auto frontend = Entered(terminal);
    ASSERT_TRUE(frontend);
    terminal.WaitQuiet(30ms, 2s);
    terminal.TakeReceived();
    Run(*frontend, 5);
    Settle(*frontend, terminal);
    const std::string first = terminal.TakeReceived();
    Run(*frontend, 5);
    Settle(*frontend, terminal);
    EXPECT_EQ(terminal.TakeReceived().size(), 0u) << "a still picture sent again";
    display_.memory[2 * 80 * 10 + 2 * 40] ^= 0x55;  // one cell of row 10
    Run(*frontend, 1);
    Settle(*frontend, terminal);
    const std::string change = terminal.TakeReceived();
    if (kind == Kind::kSixel) {
      EXPECT_EQ(terminal.SixelImages(), 2);
      EXPECT_LT(change.size() * 20, first.size());
      // 30 rows of 18 pixels: 400 lines fill 23 of the 29 above the last, centred.
      EXPECT_EQ(first.find("\x1b[4;11H\x1bP"), first.find("\x1b[4;"));
    } else {
      EXPECT_EQ(terminal.KittyImages(), 2);
      EXPECT_EQ(Count(first + change, "i=7100,p=1"), 2u);
      EXPECT_EQ(Count(first + change, "t=s"), kind == Kind::kKittyLocal ? 2u : 0u);
    }
    EXPECT_EQ(Count(first + change, "\x1b[c"), 2u);
  }
}

// What goes out between frames (the title, when the viewing changes) goes alone: the
// frame before it is not sent again — a second kitty command naming a shared memory
// object the terminal has already taken and unlinked replaces the picture with nothing.
TEST_F(TerminalPixels, ATitleBetweenFramesSendsNoFrameAgain) {
  for (const Kind kind : {Kind::kKitty, Kind::kKittyLocal, Kind::kSixel}) {
    SCOPED_TRACE(static_cast<int>(kind));
    FakeTerminal terminal({.Type = kind, .Columns = 100, .Rows = 30});
    auto frontend = Entered(terminal);
    ASSERT_TRUE(frontend);
    terminal.WaitQuiet(30ms, 2s);
    Run(*frontend, 1);
    frontend->TitleChanged();
    Settle(*frontend, terminal);
    const std::string sent = terminal.TakeReceived();
    if (kind == Kind::kSixel) {
      EXPECT_EQ(terminal.SixelImages(), 1);
    } else {
      EXPECT_EQ(Count(sent, "i=7100,p=1"), 1u);
      EXPECT_EQ(terminal.KittyImages(), 1);
    }
  }
}

// Resized too small for pixels: the picture goes and the cells come, with their notice;
// back to a large size, the picture again; leaving takes it off the screen.
TEST_F(TerminalPixels, TooSmallForPixelsIsCellsThenPixelsAgainThenGone) {
  for (const Kind kind : {Kind::kKitty, Kind::kSixel}) {
    SCOPED_TRACE(kind == Kind::kKitty ? "kitty" : "sixel");
    FakeTerminal terminal({.Type = kind});
    auto frontend = Entered(terminal);
    ASSERT_TRUE(frontend);
    Run(*frontend, 3);
    Settle(*frontend, terminal);
    terminal.TakeReceived();
    terminal.Resize(20, 4);
    Run(*frontend, 3);
    Settle(*frontend, terminal);
    const std::string small = terminal.TakeReceived();
    // No frame was cut off: no ST on its own, which kitty would log as a parse error.
    const std::string removal = PictureEncoder::Removal(
        kind == Kind::kKitty ? PictureProtocol::kKitty : PictureProtocol::kSixel, false);
    const size_t gone = small.find(removal);
    ASSERT_NE(gone, std::string::npos);
    EXPECT_NE(small.find("terminal 20x4", gone), std::string::npos) << "no notice";
    EXPECT_EQ(small.find("\x1bP", gone), std::string::npos);
    EXPECT_EQ(small.find("a=T", gone), std::string::npos);
    terminal.Resize(100, 30);
    Run(*frontend, 3);
    Settle(*frontend, terminal);
    const std::string large = terminal.TakeReceived();
    EXPECT_NE(large.find(kind == Kind::kKitty ? "a=T" : "\x1bP"), std::string::npos);
    frontend->Leave(display_.At(0));
    terminal.WaitQuiet(30ms, 2s);
    const std::string left = terminal.TakeReceived();
    EXPECT_EQ(left.find(removal + TerminalFrontend::kRestoreSequence), 0u);
    EXPECT_NE(left.find("Q"), std::string::npos) << "no last screen";
  }
}

// Bytes of whole lines waiting in the terminal's input.
int Unread(int fd) {
  int count = -1;
  ioctl(fd, FIONREAD, &count);
  return count;
}

constexpr const char* kChildVariable = "VURIDUZ_PIXELS_CHILD_FD";

// The child of the next test: pixels on the terminal it is given, scrolling, until
// SIGINT ends it from inside.
TEST(TerminalPixelsChild, Program) {
  const char* fd_text = getenv(kChildVariable);
  if (fd_text == nullptr) GTEST_SKIP() << "the child of TerminalPixels.*Signal*";
  const int fd = atoi(fd_text);
  InstallTerminalSignals();
  TerminalFrontend frontend(fd, fd);
  if (!frontend.Enter() || frontend.Protocol() == PictureProtocol::kCells) std::_Exit(3);
  Display display;
  pc::Keyboard keyboard;
  for (int frame = 0; frame < 15; ++frame) {
    display.state.Frame = frame;
    frontend.FrameBegins(frame, display.At(frame * 5));
    frontend.PollInput(0, keyboard);
    frontend.Sleep(frontend.HostNow() + 14'000'000);
  }
  raise(SIGINT);
  std::_Exit(4);
}

// Leaving, by the front-end's way or a signal's, waits for the answers the terminal still
// owes and drops them: nothing is left for the cooked terminal to echo onto the screen.
TEST_F(TerminalPixels, NoAnswerOutlivesTheRun) {
  for (const bool signal : {false, true}) {
    SCOPED_TRACE(signal ? "SIGINT" : "Leave");
    FakeTerminal terminal({.Type = Kind::kKittyLocal, .AnswerLatency = 60ms});
    ASSERT_GE(terminal.Slave(), 0);
    if (signal) {
      const std::string self = std::filesystem::read_symlink("/proc/self/exe");
      const std::string filter = "--gtest_filter=TerminalPixelsChild.Program";
      const std::string variable =
          std::string(kChildVariable) + "=" + std::to_string(terminal.Slave());
      std::vector<char*> env;
      for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
      env.push_back(const_cast<char*>(variable.c_str()));
      env.push_back(nullptr);
      const char* argv[] = {self.c_str(), filter.c_str(), nullptr};
      pid_t child = -1;
      ASSERT_EQ(
          posix_spawn(&child, self.c_str(), nullptr, nullptr, const_cast<char**>(argv), env.data()),
          0);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
      EXPECT_EQ(WTERMSIG(status), SIGINT);
    } else {
      auto frontend = Entered(terminal);
      ASSERT_TRUE(frontend);
      Run(*frontend, 15, 5);
      frontend->Leave(display_.At(0));
    }
    std::this_thread::sleep_for(200ms);  // anything late is in by now
    terminal.WaitQuiet(30ms, 2s);
    const std::string sent = terminal.TakeReceived();
    // (The handler's begins with ST, for a frame it may have cut off.)
    const std::string restore = PictureEncoder::Removal(PictureProtocol::kKitty, false) +
                                TerminalFrontend::kRestoreSequence + "\x1b[c";
    const size_t restored = sent.find(restore);
    ASSERT_NE(restored, std::string::npos);
    // The cooked terminal echoes what comes in, ESC as ^[.
    const std::string after = sent.substr(restored + restore.size());
    EXPECT_EQ(after.find("^[[?"), std::string::npos) << after;
    EXPECT_EQ(after.find("\x1b[?"), std::string::npos) << after;
    EXPECT_EQ(Unread(terminal.Slave()), 0);
  }
}

}  // namespace
}  // namespace host
