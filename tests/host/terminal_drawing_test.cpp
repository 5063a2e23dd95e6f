// The terminal front-end's drawing: what it writes for a frame, read back by a small
// model of the terminal it talks to. Only cells that changed are sent; whole-row moves of
// the start address scroll the terminal; colours are 24-bit SGR; blinking cells lose
// their foreground in the off phase, and with iCE colours on nothing blinks and bit 7 is
// a bright background; a small terminal gets a notice instead of the last row.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/cp437.h"
#include "host/terminal_text.h"
#include "pc/vga_display.h"
#include "term/terminal_frontend.h"
#include "term/terminal_signals.h"

namespace host {
namespace {

constexpr int kRows = pc::kDisplayRows, kColumns = pc::kDisplayColumns;
constexpr uint32_t kDefaultColour = 0xFFFFFFFF;  // what SGR 0 leaves: the terminal's own

// What a terminal shows after the bytes it was sent: the sequences the front-end uses
// (cursor position, SGR, scroll region, scroll up and down, clears, private modes).
class TerminalModel {
 public:
  struct Cell {
    char32_t Character = U' ';
    uint32_t Foreground = kDefaultColour, Background = kDefaultColour;
    bool Reverse = false;
    bool operator==(const Cell&) const = default;
  };

  explicit TerminalModel(int rows = kRows) : rows_(rows), bottom_(rows) {
    screen_.resize(static_cast<size_t>(rows));
  }

  // Applies the bytes; anything the model does not know is a test failure.
  void Apply(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      if (bytes[i] == '\x1b') {
        i = Sequence(bytes, i);
      } else {
        i = Character(bytes, i);
      }
    }
  }

  const Cell& At(int row, int column) const { return screen_[row][column]; }
  std::string RowText(int row) const {
    std::string text;
    for (const Cell& c : screen_[row])
      text += c.Character < 0x80 ? static_cast<char>(c.Character) : '?';
    return text;
  }
  // Characters written and cursor moves made since the last Reset of the counts.
  int Written = 0, Moves = 0, Scrolls = 0;
  std::string Title;
  void ResetCounts() { Written = Moves = Scrolls = 0; }

 private:
  using Row = std::array<Cell, kColumns>;

  size_t Sequence(std::string_view b, size_t i) {
    if (i + 1 < b.size() && b[i + 1] == ']') {
      // An operating system command, up to BEL: "2;" sets the title.
      const size_t end = b.find('\x07', i);
      if (end == std::string_view::npos) {
        ADD_FAILURE() << "unfinished OSC at " << i;
        return b.size();
      }
      const std::string_view command = b.substr(i + 2, end - i - 2);
      if (command.substr(0, 2) == "2;") {
        Title = std::string(command.substr(2));
      } else {
        ADD_FAILURE() << "unknown OSC " << command;
      }
      return end + 1;
    }
    if (i + 1 >= b.size() || b[i + 1] != '[') {
      ADD_FAILURE() << "lone ESC at " << i;
      return b.size();
    }
    size_t j = i + 2;
    const bool is_private = j < b.size() && b[j] == '?';
    if (is_private) ++j;
    std::vector<int> params;
    int value = -1;
    for (; j < b.size() && ((b[j] >= '0' && b[j] <= '9') || b[j] == ';'); ++j) {
      if (b[j] == ';') {
        params.push_back(value);
        value = -1;
      } else {
        value = (value < 0 ? 0 : value * 10) + (b[j] - '0');
      }
    }
    if (value >= 0 || !params.empty()) params.push_back(value);
    if (j >= b.size()) {
      ADD_FAILURE() << "unfinished sequence at " << i;
      return b.size();
    }
    auto param = [&](size_t k, int otherwise) {
      return k < params.size() && params[k] >= 0 ? params[k] : otherwise;
    };
    const char final = b[j];
    if (is_private) {
      EXPECT_TRUE(final == 'h' || final == 'l') << "private sequence " << final;
    } else if (final == 'H') {
      row_ = param(0, 1) - 1;
      column_ = param(1, 1) - 1;
      ++Moves;
    } else if (final == 'm') {
      Sgr(params);
    } else if (final == 'r') {
      // A region past the last row ends at the last row, as terminals take it.
      top_ = std::min(param(0, 1), rows_);
      bottom_ = std::min(param(1, rows_), rows_);
      row_ = column_ = 0;
    } else if (final == 'S' || final == 'T') {
      Scroll(final == 'S' ? param(0, 1) : -param(0, 1));
      ++Scrolls;
    } else if (final == 'J') {
      EXPECT_EQ(param(0, 0), 2);
      for (Row& r : screen_) r.fill(Cell{});
    } else if (final == 'K') {
      for (int x = column_; x < kColumns; ++x) screen_[row_][x] = Cell{};
    } else if (final == 't') {
      // The title kept (22) and given back (23).
      EXPECT_TRUE(param(0, 0) == 22 || param(0, 0) == 23) << "window operation " << param(0, 0);
    } else {
      ADD_FAILURE() << "unknown sequence ending in " << final;
    }
    return j + 1;
  }

  void Sgr(const std::vector<int>& p) {
    if (p.empty()) {
      fg_ = bg_ = kDefaultColour;
      reverse_ = false;
      return;
    }
    for (size_t k = 0; k < p.size(); ++k) {
      if (p[k] == 0) {
        fg_ = bg_ = kDefaultColour;
        reverse_ = false;
      } else if (p[k] == 7) {
        reverse_ = true;
      } else if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() && p[k + 1] == 2) {
        const uint32_t rgb = static_cast<uint32_t>(p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4]);
        (p[k] == 38 ? fg_ : bg_) = rgb;
        k += 4;
      } else {
        ADD_FAILURE() << "unknown SGR parameter " << p[k];
      }
    }
  }

  void Scroll(int n) {
    const int top = top_ - 1, bottom = bottom_ - 1;
    for (int step = 0; step < std::abs(n); ++step) {
      if (n > 0) {
        for (int y = top; y < bottom; ++y) screen_[y] = screen_[y + 1];
        screen_[bottom].fill(Cell{});
      } else {
        for (int y = bottom; y > top; --y) screen_[y] = screen_[y - 1];
        screen_[top].fill(Cell{});
      }
    }
  }

  size_t Character(std::string_view b, size_t i) {
    const auto lead = static_cast<uint8_t>(b[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length && i + k < b.size(); ++k)
      c = c << 6 | (static_cast<uint8_t>(b[i + k]) & 0x3F);
    if (row_ < 0 || row_ >= rows_ || column_ < 0 || column_ >= kColumns) {
      ADD_FAILURE() << "character outside the screen at row " << row_ << " column " << column_;
    } else {
      screen_[row_][column_] = {c, fg_, bg_, reverse_};
    }
    ++column_;
    ++Written;
    return i + static_cast<size_t>(length);
  }

  int rows_;
  std::vector<Row> screen_;
  int row_ = 0, column_ = 0;
  int top_ = 1, bottom_;
  uint32_t fg_ = kDefaultColour, bg_ = kDefaultColour;
  bool reverse_ = false;
};

// The front-end on a pseudo-terminal's input (Enter wants a terminal to put in raw
// mode), writing into a pipe that the test reads, or into the pseudo-terminal itself
// when the test gives the terminal a size. A pseudo-terminal holds only a few KiB, so a
// thread takes what it is sent as it comes, and the front-end never waits on it.
class TerminalRig {
 public:
  explicit TerminalRig(int pty_rows = 0) {
    InstallTerminalSignals();
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ < 0) return;
    int out = slave_;
    if (pty_rows > 0) {
      Resize(pty_rows);
      reader_ = std::thread([this] { Receive(); });
    } else {
      int ends[2];
      if (pipe(ends) != 0) return;
      pipe_read_ = ends[0];
      out = pipe_write_ = ends[1];
      // A whole screen in changing colours is more than a pipe holds by default.
      fcntl(pipe_write_, F_SETPIPE_SZ, 1 << 20);
    }
    if (pipe_read_ >= 0) fcntl(pipe_read_, F_SETFL, fcntl(pipe_read_, F_GETFL) | O_NONBLOCK);
    frontend_ = std::make_unique<TerminalFrontend>(slave_, out, TerminalOptions{.Cells = true});
    entered_ = frontend_->Enter();
    Take();
  }
  ~TerminalRig() {
    frontend_.reset();
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    for (int fd : {pipe_read_, pipe_write_, slave_, master_}) {
      if (fd >= 0) close(fd);
    }
  }
  TerminalRig(const TerminalRig&) = delete;
  TerminalRig& operator=(const TerminalRig&) = delete;

  bool Entered() const { return entered_; }
  // As a terminal emulator resizes: the size, then SIGWINCH (the pseudo-terminal is
  // not ours to control, so the kernel sends none).
  void Resize(int rows) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = kColumns;
    ioctl(master_, TIOCSWINSZ, &size);
    raise(SIGWINCH);
  }

  // One frame of the display over `memory`; returns what the front-end wrote for it.
  std::string Frame(uint16_t start_address, int64_t frame = 0, bool blink_enabled = true) {
    pc::DisplayState display;
    display.Memory = memory.data();
    display.StartAddress = start_address;
    display.Frame = frame;
    display.BlinkEnabled = blink_enabled;
    frontend_->FrameBegins(frame, display);
    return Take();
  }

  // The cell of video memory at `cell` (in cells, wrapping with the 64 KiB).
  void Put(uint32_t cell, uint8_t character, uint8_t attribute) {
    memory[(2 * cell) & 0xFFFF] = character;
    memory[(2 * cell + 1) & 0xFFFF] = attribute;
  }

  std::vector<uint8_t> memory = std::vector<uint8_t>(0x10000);

 private:
  // What was written so far. A pseudo-terminal passes its bytes on a moment later, so
  // from one the taking waits until nothing more has come for 50 ms (5 s at the most).
  std::string Take() {
    std::string bytes;
    if (pipe_read_ >= 0) {
      char buffer[4096];
      for (ssize_t n; (n = read(pipe_read_, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<size_t>(n));
      return bytes;
    }
    size_t seen = 0;
    for (int quiet = 0, step = 0; quiet < 5 && step < 500; ++step) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::lock_guard<std::mutex> lock(mutex_);
      quiet = received_.size() == seen ? quiet + 1 : 0;
      seen = received_.size();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    bytes.swap(received_);
    return bytes;
  }

  void Receive() {
    char buffer[4096];
    while (!stop_) {
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 10) <= 0 || !(fd.revents & POLLIN)) continue;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(buffer, static_cast<size_t>(n));
    }
  }

  int master_ = -1, slave_ = -1, pipe_read_ = -1, pipe_write_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;
  std::string received_;
  std::unique_ptr<TerminalFrontend> frontend_;
  bool entered_ = false;
};

// What the terminal should show for the display, cell by cell.
// With iCE colours (`ice`), every attribute's background is its top four bits, bright
// ones too, and nothing blinks.
TerminalModel::Cell Expected(const TerminalRig& rig, uint16_t start, int row, int column,
                             int64_t frame = 0, bool ice = false) {
  const uint32_t at = (2u * (start + static_cast<uint32_t>(row * kColumns + column))) & 0xFFFF;
  const uint8_t character = rig.memory[at], attribute = rig.memory[at + 1];
  const bool blink_off = !ice && ((frame >> 4) & 1);
  const uint32_t background = pc::PaletteRgb(ice ? attribute >> 4 : (attribute >> 4) & 7);
  const uint32_t foreground =
      (attribute & 0x80) && blink_off ? background : pc::PaletteRgb(attribute & 15);
  return {Cp437ToUnicode(character), foreground, background, false};
}

// The first cell where the model differs from the display, or "" when none does.
std::string Mismatch(const TerminalModel& model, const TerminalRig& rig, uint16_t start,
                     int64_t frame = 0, int rows = kRows, bool ice = false) {
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      const TerminalModel::Cell want = Expected(rig, start, y, x, frame, ice);
      const TerminalModel::Cell& got = model.At(y, x);
      if (got == want) continue;
      char line[160];
      std::snprintf(line, sizeof line,
                    "row %d column %d: U+%04X %06X on %06X, not U+%04X %06X on %06X", y + 1, x + 1,
                    static_cast<unsigned>(got.Character), got.Foreground, got.Background,
                    static_cast<unsigned>(want.Character), want.Foreground, want.Background);
      return line;
    }
  }
  return "";
}

// Every row different from every other, in colours that change along the row.
void FillRows(TerminalRig& rig, uint32_t from_cell, int rows) {
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      rig.Put(from_cell + static_cast<uint32_t>(y * kColumns + x),
              static_cast<uint8_t>('A' + (y + x) % 58), static_cast<uint8_t>((y * 7 + x) % 0x80));
    }
  }
}

class TerminalDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rig_.Entered()) GTEST_SKIP() << "no pseudo-terminal";
  }
  TerminalRig rig_;
  TerminalModel model_;
};

TEST_F(TerminalDrawing, FirstFramePaintsEveryCellThenAnUnchangedFrameSendsNothing) {
  FillRows(rig_, 0, kRows);
  rig_.Put(3 * kColumns + 4, 0xB1, 0x8E);  // a blinking cell, in its on phase at frame 0
  model_.Apply(rig_.Frame(0));
  EXPECT_EQ(Mismatch(model_, rig_, 0), "");
  EXPECT_EQ(model_.Written, kRows * kColumns);
  EXPECT_EQ(model_.Moves, kRows) << "one cursor move a row";
  EXPECT_EQ(rig_.Frame(0, 1), "");
}

TEST_F(TerminalDrawing, OnlyChangedCellsAreSent) {
  const struct {
    const char* what;
    std::vector<uint32_t> cells;  // changed, in cells from the start address
    int moves;
  } cases[] = {
      {"one cell", {2 * kColumns + 4}, 1},
      {"a run along a row", {10 * kColumns + 20, 10 * kColumns + 21, 10 * kColumns + 22}, 1},
      {"two cells apart in a row", {5 * kColumns + 1, 5 * kColumns + 70}, 2},
      {"the corners", {0, kColumns - 1, 24 * kColumns, 24 * kColumns + kColumns - 1}, 4},
  };
  FillRows(rig_, 0, kRows);
  model_.Apply(rig_.Frame(0));
  for (const auto& c : cases) {
    for (const uint32_t cell : c.cells) rig_.Put(cell, 0xDB, static_cast<uint8_t>(0x1E + cell % 3));
    model_.ResetCounts();
    model_.Apply(rig_.Frame(0));
    EXPECT_EQ(Mismatch(model_, rig_, 0), "") << c.what;
    EXPECT_EQ(model_.Written, static_cast<int>(c.cells.size())) << c.what;
    EXPECT_EQ(model_.Moves, c.moves) << c.what;
  }
}

TEST_F(TerminalDrawing, OneChangedCellIsOneMoveItsTwoColoursAndItsCharacter) {
  model_.Apply(rig_.Frame(0));
  rig_.Put(2 * kColumns + 4, 'A', 0x1E);
  EXPECT_EQ(rig_.Frame(0), "\x1b[3;5H\x1b[38;2;255;255;85m\x1b[48;2;0;0;170mA");
  // Each frame sends its first colours afresh; after that only a colour that changes.
  rig_.Put(2 * kColumns + 5, 0xB0, 0x1E);
  rig_.Put(2 * kColumns + 6, 0xB0, 0x1C);
  EXPECT_EQ(rig_.Frame(0),
            "\x1b[3;6H\x1b[38;2;255;255;85m\x1b[48;2;0;0;170m\u2591\x1b[38;2;255;85;85m\u2591");
}

TEST_F(TerminalDrawing, ColoursAre24BitSgrOfTheSixteenColoursOnEightBackgrounds) {
  const struct {
    uint8_t attribute;
    const char* foreground;
    const char* background;
  } cases[] = {
      {0x07, "170;170;170", "0;0;0"},    {0x01, "0;0;170", "0;0;0"},
      {0x02, "0;170;0", "0;0;0"},        {0x03, "0;170;170", "0;0;0"},
      {0x04, "170;0;0", "0;0;0"},        {0x05, "170;0;170", "0;0;0"},
      {0x06, "170;85;0", "0;0;0"},       {0x08, "85;85;85", "0;0;0"},
      {0x09, "85;85;255", "0;0;0"},      {0x0A, "85;255;85", "0;0;0"},
      {0x0B, "85;255;255", "0;0;0"},     {0x0C, "255;85;85", "0;0;0"},
      {0x0D, "255;85;255", "0;0;0"},     {0x0E, "255;255;85", "0;0;0"},
      {0x0F, "255;255;255", "0;0;0"},    {0x70, "0;0;0", "170;170;170"},
      {0x6F, "255;255;255", "170;85;0"}, {0xC4, "170;0;0", "170;0;0"},  // bit 7 blinks
  };
  model_.Apply(rig_.Frame(0));
  for (const auto& c : cases) {
    rig_.Put(0, 'x', c.attribute);
    const std::string want =
        std::string("\x1b[1;1H\x1b[38;2;") + c.foreground + "m\x1b[48;2;" + c.background + "mx";
    EXPECT_EQ(rig_.Frame(0), want) << std::hex << int{c.attribute};
    rig_.Put(0, 0, 0);
    rig_.Frame(0);
  }
}

TEST_F(TerminalDrawing, BlinkingCellsTakeTheirBackgroundInTheOffPhase) {
  FillRows(rig_, 0, kRows);
  const uint32_t blinking[] = {0, 7 * kColumns + 33, 24 * kColumns + 79};
  for (const uint32_t cell : blinking) rig_.Put(cell, 0xDB, 0x9C);  // bright red on blue
  const struct {
    int64_t frame;
    bool off;
    int written;  // cells sent for this frame after the one before
  } frames[] = {
      {0, false, kRows * kColumns},
      {15, false, 0},
      {16, true, 3},
      {31, true, 0},
      {32, false, 3},
      {48, true, 3},
  };
  for (const auto& f : frames) {
    model_.ResetCounts();
    model_.Apply(rig_.Frame(0, f.frame));
    EXPECT_EQ(Mismatch(model_, rig_, 0, f.frame), "") << "frame " << f.frame;
    EXPECT_EQ(model_.Written, f.written) << "frame " << f.frame;
    EXPECT_EQ(model_.At(7, 33).Foreground, f.off ? pc::PaletteRgb(1) : pc::PaletteRgb(12))
        << "frame " << f.frame;
  }
}

// iCE colours (F3, --ice, a picture's record) turn bit 7 into the bright half of the
// backgrounds: the cells that have it are sent again when it changes, even in a frame
// that changes nothing else, and they stay still through the blink phases.
TEST_F(TerminalDrawing, IceColoursAreBrightBackgroundsThatNeverBlink) {
  FillRows(rig_, 0, kRows);
  const uint32_t bright[] = {0, 7 * kColumns + 33, 12 * kColumns + 40, 24 * kColumns + 79};
  const uint8_t attributes[] = {0x9C, 0xF0, 0xC4, 0x8F};
  for (size_t i = 0; i < std::size(bright); ++i) rig_.Put(bright[i], 0xDB, attributes[i]);
  const struct {
    int64_t frame;
    bool ice;
    int written;
  } frames[] = {
      {0, false, kRows * kColumns},
      {1, true, 4},   // the cells with bit 7, nothing else
      {16, true, 0},  // no off phase
      {32, true, 0},
      {33, false, 4},  // blinking again, in the on phase: the dark backgrounds
      {48, false, 3},  // the off phase (red on red shows no change)
      {49, true, 4},
  };
  for (const auto& f : frames) {
    model_.ResetCounts();
    model_.Apply(rig_.Frame(0, f.frame, !f.ice));
    EXPECT_EQ(Mismatch(model_, rig_, 0, f.frame, kRows, f.ice), "") << "frame " << f.frame;
    EXPECT_EQ(model_.Written, f.written) << "frame " << f.frame;
  }
  EXPECT_EQ(model_.At(7, 33).Background, pc::PaletteRgb(15));  // 0xF0: white
  EXPECT_EQ(model_.At(0, 0).Background, pc::PaletteRgb(9));    // 0x9C: bright blue
  EXPECT_EQ(model_.At(0, 0).Foreground, pc::PaletteRgb(12));
}

TEST_F(TerminalDrawing, WholeRowMovesScrollTheTerminalAndSendOnlyTheNewRows) {
  const struct {
    int from_row;  // start address, in rows
    int to_row;
    const char* command;  // the scroll, or "" for a repaint
    int written;
  } cases[] = {
      {0, 1, "\x1b[1;25r\x1b[1S\x1b[r", kColumns},
      {10, 13, "\x1b[1;25r\x1b[3S\x1b[r", 3 * kColumns},
      {13, 12, "\x1b[1;25r\x1b[1T\x1b[r", kColumns},
      {40, 16, "\x1b[1;25r\x1b[24T\x1b[r", 24 * kColumns},
      {16, 40, "\x1b[1;25r\x1b[24S\x1b[r", 24 * kColumns},
      {0, 25, "", kRows * kColumns},  // nothing shown stays on the screen
      {100, 60, "", kRows * kColumns},
  };
  FillRows(rig_, 0, 200);
  TerminalModel& model = model_;  // one terminal through all the moves
  for (const auto& c : cases) {
    const auto from = static_cast<uint16_t>(c.from_row * kColumns);
    const auto to = static_cast<uint16_t>(c.to_row * kColumns);
    model.Apply(rig_.Frame(from));
    ASSERT_EQ(Mismatch(model, rig_, from), "") << c.from_row;
    model.ResetCounts();
    const std::string bytes = rig_.Frame(to);
    model.Apply(bytes);
    // The rows that come in are erased in black, the border's colour.
    const std::string command = c.command[0] ? std::string("\x1b[0;48;2;0;0;0m") + c.command : "";
    EXPECT_EQ(bytes.substr(0, command.size()), command) << c.from_row << " -> " << c.to_row;
    EXPECT_EQ(model.Scrolls, c.command[0] ? 1 : 0) << c.from_row << " -> " << c.to_row;
    EXPECT_EQ(model.Written, c.written) << c.from_row << " -> " << c.to_row;
    EXPECT_EQ(Mismatch(model, rig_, to), "") << c.from_row << " -> " << c.to_row;
  }
}

TEST_F(TerminalDrawing, RowsThatScrollInAreSentEvenWhenTheyLookLikeTheRowsThatLeft) {
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < kColumns; ++x)
      rig_.Put(static_cast<uint32_t>(y * kColumns + x), 'a' + x % 26, 0x1A);
  }
  model_.Apply(rig_.Frame(0));
  for (const int row : {1, 0, 5, 2, 26}) {
    model_.ResetCounts();
    model_.Apply(rig_.Frame(static_cast<uint16_t>(row * kColumns)));
    EXPECT_EQ(Mismatch(model_, rig_, static_cast<uint16_t>(row * kColumns)), "") << row;
  }
}

TEST_F(TerminalDrawing, MovesThatAreNotWholeRowsRepaintWhatChanged) {
  FillRows(rig_, 0, 200);
  // Half a row, one cell, and a whole row that wraps the 16-bit start address.
  const int moves[][2] = {{0, 40}, {800, 799}, {0xFFB0, 0xFFB0 + 80}};
  TerminalModel& model = model_;
  for (const auto& m : moves) {
    const auto from = static_cast<uint16_t>(m[0]), to = static_cast<uint16_t>(m[1]);
    model.Apply(rig_.Frame(from));
    model.ResetCounts();
    model.Apply(rig_.Frame(to));
    EXPECT_EQ(model.Scrolls, 0) << m[0] << " -> " << m[1];
    EXPECT_EQ(Mismatch(model, rig_, to), "") << m[0] << " -> " << m[1];
  }
}

// A terminal one row short (80x24) shows 24 of the 25 rows: the top 24 at the top, the
// bottom 24 at the end of what is written, those the scrolling moves towards in
// between; the scrolling still moves the terminal's lines, and the notice is the title.
TEST(TerminalOneRowShort, ShowsTheRowsTheScrollingMovesTowards) {
  TerminalRig rig(24);
  if (!rig.Entered()) GTEST_SKIP() << "no pseudo-terminal";
  constexpr int kPictureRows = 100;
  // One colour throughout, so that a frame fits the pseudo-terminal's buffer.
  for (uint32_t cell = 0; cell < kPictureRows * kColumns; ++cell)
    rig.Put(cell, static_cast<uint8_t>('A' + cell % 53), 0x1F);
  TerminalModel model(24);
  model.Apply(rig.Frame(0));
  EXPECT_EQ(Mismatch(model, rig, 0, 0, 24), "") << "the top 24 at the top";
  EXPECT_NE(model.Title.find("80x24"), std::string::npos) << model.Title;
  model.ResetCounts();
  model.Apply(rig.Frame(kColumns));
  EXPECT_EQ(model.Scrolls, 1);
  EXPECT_EQ(Mismatch(model, rig, 2 * kColumns, 0, 24), "") << "moving down: the bottom 24";
  model.ResetCounts();
  model.Apply(rig.Frame(0));
  EXPECT_EQ(Mismatch(model, rig, 0, 0, 24), "") << "back at the top";
  const uint16_t end = (kPictureRows - kRows) * kColumns;
  model.Apply(rig.Frame(end));
  EXPECT_EQ(Mismatch(model, rig, end + kColumns, 0, 24), "") << "at the end the last row shows";
  model.Apply(rig.Frame(end - kColumns));
  model.Apply(rig.Frame(end - 2 * kColumns));
  EXPECT_EQ(Mismatch(model, rig, end - 2 * kColumns, 0, 24), "") << "moving up: the top 24";
  model.Title.clear();
  model.Apply(rig.Frame(0));
  EXPECT_EQ(model.Title, "") << "the notice is sent once";
}

// Which 24 rows, as the display's start, what is written below it and the user's last
// push decide. A screen at both ends (nothing written below its 25 rows, at the top)
// follows the push: down shows the bottom row.
TEST(TerminalOneRowShort, FirstRowFollowsTheScrollAndThePush) {
  std::vector<uint8_t> memory(0x10000);
  auto write_rows = [&](int rows) {
    std::fill(memory.begin(), memory.end(), 0);
    std::fill_n(memory.begin(), rows * kColumns * 2, 0x07);
  };
  const struct {
    int written_rows;
    std::vector<int> start_rows;  // one frame each
    bool pushed_down;
    int first;  // after the last frame
  } cases[] = {
      {43, {0}, false, 0},                              // the browser: its background reaches below
      {43, {0}, true, 0},         {25, {0}, false, 0},  // a picture that fits
      {25, {0}, true, 1},         {10, {0}, true, 1},  {100, {0, 1}, false, 1},  // moving down
      {100, {0, 5, 3}, true, 0},                                                 // moving up
      {100, {0, 5, 5}, false, 1},                                                // still: as it was
      {100, {0, 75}, false, 1},                                                  // the end
      {100, {75, 74}, false, 0},                                                 // up from the end
      {100, {75, 0}, true, 0},                                                   // the top
  };
  for (const auto& c : cases) {
    write_rows(c.written_rows);
    ShortTerminalRows rows;
    rows.Pushed(c.pushed_down);
    int first = -1;
    for (const int start : c.start_rows) {
      pc::DisplayState display;
      display.Memory = memory.data();
      display.StartAddress = static_cast<uint16_t>(start * kColumns);
      first = rows.FirstRow(display);
    }
    EXPECT_EQ(first, c.first) << c.written_rows << " rows written, last start row "
                              << c.start_rows.back() << ", pushed down " << c.pushed_down;
  }
}

// Smaller than that, the last row is a notice of the size, and scrolling repaints.
TEST(TerminalTooSmall, LastRowIsANoticeAndScrollingRepaints) {
  TerminalRig rig(23);
  if (!rig.Entered()) GTEST_SKIP() << "no pseudo-terminal";
  // One colour throughout, so that a frame fits the pseudo-terminal's buffer.
  for (uint32_t cell = 0; cell < 100 * kColumns; ++cell)
    rig.Put(cell, static_cast<uint8_t>('A' + cell % 53), 0x1F);
  TerminalModel model(23);
  model.Apply(rig.Frame(0));
  EXPECT_EQ(Mismatch(model, rig, 0, 0, 22), "");
  EXPECT_EQ(model.RowText(22).substr(0, 56),
            " terminal 80x23: Vuriduz shows 80x25, this is what fits ");
  EXPECT_TRUE(model.At(22, 1).Reverse);
  model.ResetCounts();
  model.Apply(rig.Frame(kColumns));
  EXPECT_EQ(model.Scrolls, 0);
  EXPECT_EQ(Mismatch(model, rig, kColumns, 0, 22), "");
  EXPECT_EQ(model.RowText(22).substr(0, 10), " terminal ") << "the notice is sent once";

  // Big enough again: within two frames the whole screen is back, notice gone.
  rig.Resize(25);
  TerminalModel full;
  full.Apply(rig.Frame(kColumns));
  full.Apply(rig.Frame(kColumns));
  EXPECT_EQ(Mismatch(full, rig, kColumns), "");
}

TEST(TerminalLastScreen, ColouredTextDropsTrailingBlanksAndBlankRows) {
  std::vector<uint8_t> memory(0x10000);
  auto put = [&](int row, int column, uint8_t character, uint8_t attribute) {
    memory[2 * (row * kColumns + column)] = character;
    memory[2 * (row * kColumns + column) + 1] = attribute;
  };
  for (int x = 0; x < kColumns; ++x) put(0, x, ' ', 0x07);
  put(0, 0, 'H', 0x0F);
  put(0, 1, 'i', 0x0F);
  put(0, 2, '!', 0x0C);
  put(2, 3, 0xDB, 0x1E);  // a blank row between
  put(3, 0, ' ', 0x10);   // a blank on blue is not blank
  pc::DisplayState display;
  display.Memory = memory.data();
  display.Frame = 16;  // the blink phase does not matter here
  EXPECT_EQ(ColouredText(display, kRows, kColumns),
            "\x1b[38;2;255;255;255m\x1b[48;2;0;0;0mHi\x1b[38;2;255;85;85m!\x1b[0m\r\n"
            "\x1b[0m\r\n"
            "\x1b[38;2;0;0;0m\x1b[48;2;0;0;0m   \x1b[38;2;255;255;85m\x1b[48;2;0;0;"
            "170m\u2588\x1b[0m\r\n"
            "\x1b[38;2;0;0;0m\x1b[48;2;0;0;170m \x1b[0m\r\n");
  // Fewer columns cut each row; fewer rows drop the rest.
  EXPECT_EQ(ColouredText(display, 1, 2), "\x1b[38;2;255;255;255m\x1b[48;2;0;0;0mHi\x1b[0m\r\n");
  // With iCE colours on, bit 7 brightens the background: a blank on it is no blank.
  put(4, 0, ' ', 0x80);
  display.BlinkEnabled = false;
  EXPECT_EQ(
      ColouredText(display, kRows, kColumns).substr(ColouredText(display, 4, kColumns).size()),
      "\x1b[38;2;0;0;0m\x1b[48;2;85;85;85m \x1b[0m\r\n");
  display.BlinkEnabled = true;
  EXPECT_EQ(ColouredText(display, kRows, kColumns), ColouredText(display, 4, kColumns));
}

// Keys from a terminal, the screen into a file: everything lands in the file in the order
// it was written, the enter sequence first and the last screen last.
TEST(TerminalIntoAFile, WritesInOrder) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pty";
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  char name[] = "/tmp/vuriduz-screen-XXXXXX";
  const int file = mkstemp(name);
  ASSERT_GE(slave, 0);
  ASSERT_GE(file, 0);
  unlink(name);
  std::vector<uint8_t> memory(0x10000);
  for (size_t i = 0; i < memory.size(); i += 2) {
    memory[i] = static_cast<uint8_t>('a' + i / 2 % 26);
    memory[i + 1] = 0x07;
  }
  pc::DisplayState display;
  display.Memory = memory.data();
  {
    InstallTerminalSignals();
    TerminalFrontend frontend(slave, file, TerminalOptions{.Cells = true});
    ASSERT_TRUE(frontend.Enter());
    frontend.FrameBegins(0, display);
    frontend.Leave(display);
  }
  std::string written(static_cast<size_t>(lseek(file, 0, SEEK_END)), '\0');
  ASSERT_EQ(pread(file, written.data(), written.size(), 0), static_cast<ssize_t>(written.size()));
  EXPECT_EQ(written.rfind(TerminalFrontend::kEnterSequence, 0), 0u);
  const std::string last = ColouredText(display, kRows, kColumns);
  ASSERT_GE(written.size(), last.size());
  EXPECT_EQ(written.substr(written.size() - last.size()), last);
  // The frame in between: its first row of cells.
  EXPECT_NE(written.find("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  for (const int fd : {file, slave, master}) close(fd);
}

}  // namespace
}  // namespace host
