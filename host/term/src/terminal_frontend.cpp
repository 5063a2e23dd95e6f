#include "term/terminal_frontend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "host/cp437.h"
#include "host/key_event.h"
#include "host/screenshot.h"
#include "host/terminal_text.h"
#include "host/utf8.h"
#include "pc/keyboard.h"
#include "term/terminal_signals.h"

namespace host {

namespace {

// An ESC with nothing after it for this long is the Esc key itself.
constexpr pc::TimeNs kLoneEscapeNs = 40'000'000;
// Cells in 64 KiB of colour text memory: addresses wrap here.
constexpr int kMemoryCells = 32768;
// At most this many reads of input between two frames: a flood waits for the next.
constexpr int kReadsPerPoll = 64;
// Busy programs reach a safe point very often: unless a wait saw input coming, the
// input is looked at no more often than this.
constexpr pc::TimeNs kInputInterval = 1'000'000;
// The size is asked again on SIGWINCH, and this often in case it does not come.
constexpr pc::TimeNs kSizeInterval = 2'000'000'000;
// Frames on their way to the terminal at most: the one it is drawing and one behind it.
constexpr int kFramesUnanswered = 2;
// What each frame of pixels ends with: the terminal answers it when it has taken the frame.
constexpr char kAnswerRequest[] = "\x1b[c";
// The whole screen erased to black (erasing takes the background colour set).
constexpr char kBlackScreen[] = "\x1b[0;48;2;0;0;0m\x1b[2J";
// How long a terminal that reads nothing may hold up taking it, and giving it back (the
// restoring bytes, then the last screen): after that it is given up on, so that a stalled
// terminal never keeps the process from ending.
constexpr int kEnterWriteMs = 1000;
constexpr int kLeaveWriteMs = 250;

timespec TimespecOf(pc::TimeNs ns) {
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// Whether no cell below the 25 rows shown from `display`'s start was ever written.
bool NothingBelow(const pc::DisplayState& display) {
  if (display.Memory == nullptr) return true;
  const int below = display.StartAddress + pc::kDisplayRows * pc::kDisplayColumns;
  if (below >= kMemoryCells) return true;
  const uint8_t* begin = display.Memory + below * 2;
  const uint8_t* end = display.Memory + kMemoryCells * 2;
  return std::all_of(begin, end, [](uint8_t b) { return b == 0; });
}

// Which way a key pushes what is shown: +1 down, -1 up, 0 neither.
int PushOf(const KeyEvent& key) {
  switch (key.Word >> 8) {
    case pc::scan::kDown:
    case pc::scan::kPageDown:
    case pc::scan::kEnd:
      return (key.Word & 0xFF) == 0 ? 1 : -1;
    default:
      return -1;
  }
}

}  // namespace

const char TerminalFrontend::kEnterSequence[] =
    "\x1b[22;0t"              // keep the title, for the notice that may take it
    "\x1b[?1049h\x1b[?25l"    // alternate screen, no cursor
    "\x1b[?1000h\x1b[?1006h"  // wheel reports, SGR form
    "\x1b[0m\x1b[2J";
const char TerminalFrontend::kRestoreSequence[] =
    "\x1b[?1006l\x1b[?1000l\x1b[0m\x1b[?25h\x1b[?1049l"
    "\x1b[23;0t";

int ShortTerminalRows::FirstRow(const pc::DisplayState& display) {
  const int top_row = display.StartAddress / pc::kDisplayColumns;
  const bool at_top = top_row == 0;
  const bool at_end = NothingBelow(display);
  if (at_top && at_end) {
    first_ = pushed_down_ ? 1 : 0;
  } else if (at_top) {
    first_ = 0;
  } else if (at_end) {
    first_ = 1;
  } else if (top_row > top_row_) {
    first_ = 1;
  } else if (top_row < top_row_) {
    first_ = 0;
  }
  top_row_ = top_row;
  return first_;
}

TerminalFrontend::TerminalFrontend(int input_fd, int output_fd, TerminalOptions options)
    : in_(input_fd), out_(output_fd), options_(options) {}

TerminalFrontend::~TerminalFrontend() {
  Restore();
  if (writer_ >= 0) close(writer_);
}

// What the terminal shows is asked once: the queries go out and the answers are waited
// for until the primary DA's (every terminal sends it, last) or kReplyTimeout. A terminal
// that has not answered by then gets cells; what it says later is taken out of the input
// all the same and never becomes keys. Behind tmux or screen, or with `--cells`, nothing
// is asked.
bool TerminalFrontend::Enter() {
  if (!isatty(in_) || tcgetattr(in_, &saved_) != 0) return false;
  raw_ = saved_;
  raw_.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw_.c_cflag |= CS8;
  raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw_.c_cc[VMIN] = 0;
  raw_.c_cc[VTIME] = 0;
  // Everything is written without blocking from the start, the handlers' bytes too;
  // where the output cannot be opened again it is written as it is.
  OpenWriter();
  // Armed first: a signal between the two steps still finds the terminal's way back.
  ArmTerminalRestore(in_, HandlersOutput(), saved_, restore_, raw_, kEnterSequence);
  if (tcsetattr(in_, TCSAFLUSH, &raw_) != 0) {
    DisarmTerminalRestore();
    return false;
  }
  entered_ = true;
  output_gone_ = !WriteNow(kEnterSequence, kEnterWriteMs);
  QueryTerminalSize();
  if (!options_.Cells && !output_gone_ &&
      !BehindMultiplexer(std::getenv("TERM"), std::getenv("TMUX"), std::getenv("STY")))
    AskTerminal();
  return true;
}

void TerminalFrontend::AskTerminal() {
  // The object of the question whether kitty reads our shared memory goes with this
  // writer, answered or not; where none can be made, that question is not asked.
  graphics::KittySharedMemory question("/vuriduz-query");
  std::string shared, error;
  question.AppendQuery(kKittySharedMemoryQueryId, shared, error);
  const bool kitty = LooksLikeKitty(std::getenv("TERM"), std::getenv("KITTY_WINDOW_ID"));
  if (!WriteNow(graphics::CapabilityQueries(kKittyQueryId, shared, !kitty), kEnterWriteMs)) {
    output_gone_ = true;
    return;
  }
  replies_in_input_ = true;
  // Until the primary DA's answer or the deadline; keys typed meanwhile are kept.
  const pc::TimeNs deadline = HostNow() + kReplyTimeout;
  while (!replies_.Replies().PrimaryAttributes && !input_gone_) {
    const pc::TimeNs left = deadline - HostNow();
    if (left <= 0) break;
    pollfd fd{in_, POLLIN, 0};
    const timespec timeout = TimespecOf(left);
    const int ready = ppoll(&fd, 1, &timeout, nullptr);
    if (ready < 0 && errno == EINTR) continue;  // a signal: the deadline still holds
    if (ready <= 0) break;
    if (fd.revents & POLLNVAL) {
      input_gone_ = true;
      break;
    }
    ReadOnce();
  }
  abilities_ = AbilitiesFrom(replies_.Replies());
  if (abilities_.Protocol != PictureProtocol::kCells && !StartPicture()) abilities_ = {};
}

bool TerminalFrontend::OpenWriter() {
  // The same terminal opened again: O_NONBLOCK on the descriptor we were given would be
  // the shell's too, and the signal handlers' restoring write must not fail on a full
  // terminal. Only a terminal or a pipe: a file never holds a write up, and opened again
  // it would be written from its start.
  if (writer_ >= 0) return true;
  struct stat st {};
  if (fstat(out_, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) return false;
  char path[48];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", out_);
  writer_ = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  return writer_ >= 0;
}

bool TerminalFrontend::StartPicture() {
  if (!OpenWriter()) return false;
  picture_ = std::make_unique<PictureEncoder>(abilities_);
  answers_seen_ = replies_.Replies().PrimaryAttributesReplies;
  // The request at the end: the answers the terminal still owes come before its own,
  // and are dropped before the terminal is cooked again (it would echo them).
  restore_ = PictureEncoder::Removal(abilities_.Protocol) + kRestoreSequence + kAnswerRequest;
  OweAnswers();
  ArmTerminalRestore(in_, HandlersOutput(), saved_, restore_, raw_, kEnterSequence);
  return true;
}

bool TerminalFrontend::WriteNow(std::string_view text, int timeout_ms) {
  if (writer_ < 0) return WriteAll(out_, std::string(text));
  return WriteWithin(writer_, text, timeout_ms);
}

void TerminalFrontend::OweAnswers() {
  SetAnswersOwed(picture_ != nullptr ? answers_wanted_ + 1 : -1);
}

void TerminalFrontend::CountAnswers() {
  const int seen = replies_.Replies().PrimaryAttributesReplies;
  if (seen == answers_seen_) return;
  answers_wanted_ = std::max(0, answers_wanted_ - (seen - answers_seen_));
  answers_seen_ = seen;
  OweAnswers();
}

void TerminalFrontend::DropAnswers() {
  const pc::TimeNs deadline = HostNow() + kLeaveTimeout;
  const int wanted = answers_seen_ + answers_wanted_ + 1;
  while (replies_.Replies().PrimaryAttributesReplies < wanted && !input_gone_) {
    const pc::TimeNs left = deadline - HostNow();
    if (left <= 0) break;
    pollfd fd{in_, POLLIN, 0};
    const timespec timeout = TimespecOf(left);
    const int ready = ppoll(&fd, 1, &timeout, nullptr);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (fd.revents & POLLNVAL)) break;
    ReadOnce();  // keys typed now go the way TCSAFLUSH would send them
  }
}

void TerminalFrontend::Restore() {
  if (!entered_) return;
  DisarmTerminalRestore();
  // What the terminal has not been given of a frame is dropped: the restoring bytes end
  // the sequence it was cut off in.
  if (!output_gone_) {
    // The signal handlers' bytes end a frame that may have been cut off; here it is known
    // whether one was. A terminal that took nothing in the time given is taking nothing:
    // the last screen is not sent after it.
    const bool cut_off = pending_at_ > 0 && pending_at_ < pending_.size();
    const std::string restore = picture_ != nullptr && !cut_off
                                    ? PictureEncoder::Removal(abilities_.Protocol, false) +
                                          kRestoreSequence + kAnswerRequest
                                    : restore_;
    output_gone_ = !WriteNow(restore, kLeaveWriteMs);
    if (!output_gone_ && picture_ != nullptr) DropAnswers();
  }
  tcsetattr(in_, TCSAFLUSH, &saved_);
  SetAnswersOwed(-1);
  pending_.clear();
  pending_at_ = 0;
  entered_ = false;
}

void TerminalFrontend::Leave(const pc::DisplayState& last) {
  Restore();
  if (output_gone_) return;
  QueryTerminalSize();
  WriteNow(ColouredText(last, pc::kDisplayRows, std::min(columns_, pc::kDisplayColumns)),
           kLeaveWriteMs);
}

void TerminalFrontend::QueryTerminalSize() {
  size_asked_ = HostNow();
  winsize size{};
  for (const int fd : {out_, in_}) {
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      rows_ = size.ws_row;
      columns_ = size.ws_col;
      window_pixels_ = {size.ws_xpixel, size.ws_ypixel};
      return;
    }
  }
}

// A key's feedback goes in the title too: over the picture it would be a cell row of it.
std::string TerminalFrontend::TitleNotice() {
  std::string notice = Feedback();
  if (title_notice_shown_) {
    if (!notice.empty()) notice += " \u2014 ";
    notice += "terminal 80x24, one row short of 80x25: the 24 rows shown follow the scrolling";
  }
  return notice;
}

void TerminalFrontend::TitleChanged() {
  if (!entered_) return;
  AppendTitle();
  Send();
}

// OSC 2 with the title. A host name may hold any byte: controls, which would end the
// sequence or start another, show as U+FFFD.
void TerminalFrontend::AppendTitle() {
  std::string title;
  const std::string wanted = Title();
  for (std::string_view rest(wanted); !rest.empty();) {
    const Utf8Char u = DecodeUtf8(rest);
    const char32_t c = u.What == Utf8Char::Status::kOk ? u.Character : U'\uFFFD';
    AppendUtf8(title, c < 0x20 || (c >= 0x7F && c < 0xA0) ? U'\uFFFD' : c);
    rest.remove_prefix(std::max<size_t>(u.Length, 1));
  }
  if (title == shown_title_) return;
  shown_title_ = title;
  out_buffer_ += "\x1b]2;" + title + "\x07";
}

void TerminalFrontend::Sleep(pc::TimeNs deadline) {
  const pc::TimeNs now = HostNow();
  if (deadline <= now) return;
  pc::TimeNs wait = deadline - now;
  // An unfinished ESC must be decided after its short wait.
  if (decoder_.Pending() || replies_.Pending())
    wait = std::min(wait, std::max<pc::TimeNs>(0, last_input_ + kLoneEscapeNs - now));
  wait = std::min<pc::TimeNs>(wait, 1'000'000'000);
  // An input that has gone would answer every poll at once: it is not waited on. The
  // output is, while a frame waits for the terminal to take it.
  pollfd fds[2] = {{input_gone_ ? -1 : in_, POLLIN, 0},
                   {pending_.empty() || output_gone_ ? -1 : writer_, POLLOUT, 0}};
  const timespec timeout = TimespecOf(wait);
  // EINTR (a signal) just ends the wait early; its flag is read at the next poll. A
  // wait that ran out saw no input: as good as a read that found none.
  const int ready = ppoll(fds, 2, &timeout, nullptr);
  if (ready == 0) {
    last_read_ = HostNow();
    return;
  }
  if (ready < 0 || fds[0].revents != 0) input_waiting_ = true;
  if (fds[1].revents != 0) WritePending();
}

// Pixels go out without blocking the machine: a frame's bytes wait in a buffer that is
// written as the terminal takes them, and each frame ends with a primary DA request. A
// new frame is made only when the last one is written out and the terminal has answered
// for the one before it: never more than one frame waits behind the one the terminal is
// drawing, however slow the link, and the frames in between are dropped, not queued.
void TerminalFrontend::WritePending() {
  if (pending_.empty() || writer_ < 0) return;
  // Each write takes some of it or ends the loop.
  while (pending_at_ < pending_.size()) {
    const ssize_t n =
        ::write(writer_, pending_.data() + pending_at_, pending_.size() - pending_at_);
    if (n > 0) {
      pending_at_ += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    output_gone_ = true;  // a terminal that hung up
    break;
  }
  pending_.clear();
  pending_at_ = 0;
  written_at_ = HostNow();
  // Their requests are out now: their answers are owed.
  answers_wanted_ += requests_pending_;
  requests_pending_ = 0;
  OweAnswers();
}

bool TerminalFrontend::OutputBusy() {
  if (writer_ < 0) {
    pollfd fd{out_, POLLOUT, 0};
    if (poll(&fd, 1, 0) == 1 && !(fd.revents & POLLOUT)) {
      if (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) output_gone_ = true;
      return true;
    }
    return false;
  }
  WritePending();
  if (!pending_.empty() || output_gone_) return true;
  if (picture_ == nullptr) return false;  // cells ask for no answers
  CountAnswers();
  if (answers_wanted_ < kFramesUnanswered) return false;
  if (HostNow() - written_at_ < kAnswerTimeout) return true;
  answers_wanted_ = 0;  // an answer lost: the terminal had time enough
  OweAnswers();
  return false;
}

void TerminalFrontend::Send() {
  if (out_buffer_.empty()) return;
  if (writer_ < 0) {
    if (!WriteAll(out_, out_buffer_)) output_gone_ = true;
  } else {
    if (picture_ != nullptr) {
      out_buffer_ += kAnswerRequest;
      ++requests_pending_;
    }
    pending_ += out_buffer_;
    WritePending();
  }
  // Sent once: what goes out between frames (a title) must not send the frame again —
  // kitty would look for a shared memory object it has already unlinked, and show nothing.
  out_buffer_.clear();
}

void TerminalFrontend::ReadInput() {
  const pc::TimeNs now = HostNow();
  if (!input_waiting_ && now - last_read_ < kInputInterval) return;
  input_waiting_ = false;
  last_read_ = now;
  for (int reads = 0; reads < kReadsPerPoll && !input_gone_; ++reads) {
    pollfd fd{in_, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0) break;
    if (fd.revents & POLLNVAL) {
      input_gone_ = true;
      break;
    }
    if (!(fd.revents & (POLLIN | POLLHUP | POLLERR))) break;
    if (!ReadOnce()) break;
  }
}

bool TerminalFrontend::ReadOnce() {
  char buffer[256];
  const ssize_t n = ::read(in_, buffer, sizeof buffer);
  if (n > 0) {
    TakeInput(buffer, static_cast<size_t>(n));
    return true;
  }
  // The end of the input, or the error of a terminal that hung up.
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) input_gone_ = true;
  return false;
}

void TerminalFrontend::TakeInput(const char* bytes, size_t count) {
  if (replies_in_input_) {
    std::string keys;
    replies_.Feed(bytes, count, keys);
    decoder_.Feed(keys.data(), keys.size(), input_);
    CountAnswers();
  } else {
    decoder_.Feed(bytes, count, input_);
  }
  last_input_ = HostNow();
}

void TerminalFrontend::PollInput(pc::TimeNs /*now*/, pc::Keyboard& keyboard) {
  ReadInput();
  WritePending();
  // Held bytes with nothing after them for a while: no answer comes that fast in pieces,
  // so they are keys (a lone ESC) or a broken answer, dropped.
  const bool quiet = input_gone_ || HostNow() - last_input_ >= kLoneEscapeNs;
  if (replies_.Pending() && quiet) {
    std::string keys;
    replies_.Flush(keys);
    decoder_.Feed(keys.data(), keys.size(), input_);
  }
  if (decoder_.Pending() && quiet) decoder_.Timeout(input_);
  for (const FrontendAction action : input_.Actions) TakeSharedAction(action);
  input_.Actions.clear();
  for (const KeyEvent& key : input_.Keys) {
    if (!key.CtrlBreak) short_rows_.Pushed(PushOf(key) > 0);
  }
  if (TakeTerminationRequest()) input_.Keys.push_back(kCtrlBreakKey);
  // No terminal to take keys from or show the picture on: the run ends as on Ctrl-Break.
  if ((input_gone_ || output_gone_) && !gone_reported_) {
    gone_reported_ = true;
    input_.Keys.push_back(kCtrlBreakKey);
  }
  PressProgramKeys(input_.Keys, keyboard);
  input_.Keys.clear();
}

void TerminalFrontend::FrameBegins(int64_t frame, const pc::DisplayState& display) {
  FollowTheLine();
  RecordFrame(frame, display);
  // Cells have no pixel size: the picture at its own, at the monitor's aspect.
  if (TakeScreenshotRequest() && screenshots_ != nullptr) {
    const Aspect aspect = Monitor().PictureAspect();
    const Rect size = PictureAtScale(pc::DisplayWidth(display), pc::kDisplayHeight, aspect, 1);
    screenshots_->Save(display, aspect, size.Width, size.Height);
  }
  if (!entered_ || output_gone_) return;
  if (TakeRedrawRequest()) Redraw();
  const bool resized = TakeResize();
  if (resized || HostNow() - size_asked_ >= kSizeInterval) QueryTerminalSize();
  out_buffer_.clear();
  if (picture_ != nullptr) {
    // A font may have changed with the size: the cell is asked again, its answer used
    // when it comes.
    if (resized) pending_ += "\x1b[16t";
    WritePending();
    geometry_ = {columns_, rows_,
                 CellSizeOf(replies_.Replies(), window_pixels_, columns_, rows_)
                     .value_or(graphics::PixelSize{})};
    const PictureLayout layout = LayOutPicture(pc::DisplayWidth(display), pc::kDisplayHeight,
                                               geometry_, abilities_, Monitor().PictureAspect());
    if (!layout.Empty()) {
      FramePicture(display, layout);
      return;
    }
    if (showing_pixels_) {
      // Too small now for pixels: the picture goes, the cells come.
      if (OutputBusy()) return;
      out_buffer_ = PictureEncoder::Removal(abilities_.Protocol, false);
      showing_pixels_ = false;
      Forget();
    }
  }
  // Which of the 25 rows is on the terminal's first line: on a terminal one row short,
  // it follows the user.
  const bool one_short = columns_ >= pc::kDisplayColumns && rows_ == pc::kDisplayRows - 1;
  const int first = one_short ? short_rows_.FirstRow(display) : 0;
  // A still picture costs nothing: not even a look at the terminal.
  const bool same_view =
      rows_ == drawn_rows_ && columns_ == drawn_columns_ && first == drawn_first_;
  if (SameAsDrawn(display) && same_view) return;
  drawn_first_ = first;
  // A terminal that has not taken the last frame yet gets no new one: the frame is
  // dropped rather than the program held up behind a slow terminal.
  if (OutputBusy()) {
    drawn_valid_ = false;  // this frame is still to be shown
    return;
  }
  Draw(display, first);
}

void TerminalFrontend::FramePicture(const pc::DisplayState& display, const PictureLayout& layout) {
  picture_dirty_ |= picture_change_.Changed(display);
  if (showing_pixels_ && !picture_dirty_ && layout == layout_) return;
  if (OutputBusy()) return;  // the change stays noted for a later frame
  // Over cells (or nothing) the picture is drawn whole.
  if (!showing_pixels_) picture_->Forget();
  picture_->AppendFrame(display, layout, out_buffer_);
  showing_pixels_ = true;
  layout_ = layout;
  picture_dirty_ = false;
  Send();
}

void TerminalFrontend::Redraw() {
  Forget();
  // The rest of a frame cut off by the stop would land outside its sequence.
  pending_.clear();
  pending_at_ = 0;
  requests_pending_ = 0;
  answers_wanted_ = 0;  // the stop dropped them
  OweAnswers();
  showing_pixels_ = false;
  picture_dirty_ = true;
  // Giving the terminal back put the shell's title back: ours goes out again first.
  shown_title_.clear();
  out_buffer_.clear();
  AppendTitle();
  Send();
}

void TerminalFrontend::Forget() {
  drawn_valid_ = false;
  for (auto& row : shown_) row.fill(Shown{});
  size_notice_shown_ = false;
  drawn_rows_ = drawn_columns_ = 0;
}

bool TerminalFrontend::SameAsDrawn(const pc::DisplayState& display) {
  // The cells of 26 rows from the start (a preset row scan shows part of a 26th), the
  // start itself, and the blink phase if anything blinks.
  std::array<uint8_t, sizeof drawn_cells_> cells{};
  bool any_blink = false;
  if (display.Memory != nullptr) {
    for (size_t i = 0; i < cells.size(); ++i) {
      cells[i] = display.Memory[(display.StartAddress * 2u + i) & 0xFFFF];
      if ((i & 1) && (cells[i] & 0x80)) any_blink = true;
    }
  }
  const bool blink_off = any_blink && pc::BlinkPhaseOf(display).BlinkOff;
  const bool same = drawn_valid_ && display.Memory != nullptr &&
                    display.StartAddress == drawn_start_ && blink_off == drawn_blink_off_ &&
                    display.BlinkEnabled == drawn_blink_enabled_ && cells == drawn_cells_;
  drawn_valid_ = true;
  drawn_start_ = display.StartAddress;
  drawn_blink_off_ = blink_off;
  drawn_blink_enabled_ = display.BlinkEnabled;
  drawn_cells_ = cells;
  return same;
}

void TerminalFrontend::Draw(const pc::DisplayState& display, int first) {
  if (rows_ != drawn_rows_ || columns_ != drawn_columns_) {
    // A new size: what the terminal kept of the old screen is anyone's guess. Cleared to
    // black, not to the terminal's own background: around a centred picture it is the
    // monitor's border.
    Forget();
    drawn_rows_ = rows_;
    drawn_columns_ = columns_;
    out_buffer_ += kBlackScreen;
  }
  const auto cells = pc::ScreenCells(display);
  const int columns = std::min(columns_, pc::kDisplayColumns);
  const bool wide_enough = columns_ >= pc::kDisplayColumns;
  const bool one_short = wide_enough && rows_ == pc::kDisplayRows - 1;
  const bool too_small = !one_short && (!wide_enough || rows_ < pc::kDisplayRows);
  // How many rows are shown: all of them, 24 that follow the user on a terminal one row
  // short (from `first`), or on a smaller one what fits above the notice on its last
  // line.
  const int picture_rows = one_short   ? pc::kDisplayRows - 1
                           : too_small ? std::max(0, std::min(rows_, pc::kDisplayRows) - 1)
                                       : pc::kDisplayRows;
  // A larger terminal shows the 25 rows in its middle.
  const int row_offset = too_small || one_short ? 0 : (rows_ - pc::kDisplayRows) / 2;
  const int column_offset = std::max(0, (columns_ - pc::kDisplayColumns) / 2);
  const int top = (display.StartAddress + first * pc::kDisplayColumns) % kMemoryCells;
  // Scrolling moves whole rows: let the terminal shift what it shows and send only the
  // rows that come into view, instead of repainting every cell each frame.
  const int shift = top - shown_top_;
  if (!too_small && shift != 0 && shift % pc::kDisplayColumns == 0 &&
      std::abs(shift / pc::kDisplayColumns) < picture_rows) {
    const int rows_moved = shift / pc::kDisplayColumns;
    // The lines that come in are erased in the current background: black, as the border.
    char command[64];
    std::snprintf(command, sizeof command, "\x1b[0;48;2;0;0;0m\x1b[%d;%dr\x1b[%d%c\x1b[r",
                  row_offset + 1, row_offset + picture_rows, std::abs(rows_moved),
                  rows_moved > 0 ? 'S' : 'T');
    out_buffer_ += command;
    const auto end = shown_.begin() + picture_rows;
    if (rows_moved > 0) {
      std::move(shown_.begin() + rows_moved, end, shown_.begin());
      std::fill(end - rows_moved, end, ShownRow{});
    } else {
      std::move_backward(shown_.begin(), end + rows_moved, end);
      std::fill(shown_.begin(), shown_.begin() - rows_moved, ShownRow{});
    }
  }
  shown_top_ = top;
  uint32_t fg_now = 0xFFFFFFFF, bg_now = 0xFFFFFFFF;
  for (int y = 0; y < picture_rows; ++y) {
    int cursor_x = -1;
    for (int x = 0; x < columns; ++x) {
      const uint16_t cell = cells[first + y][x];
      const auto attribute = static_cast<uint8_t>(cell >> 8);
      Shown want;
      want.Character = static_cast<uint8_t>(cell);
      // With iCE colours on, bit 7 is a bright background and nothing blinks.
      const pc::CellColours colours = pc::CellColoursOf(attribute, display);
      want.Background = pc::PaletteRgb(colours.Background);
      want.Foreground = pc::PaletteRgb(colours.Foreground);
      want.Valid = true;
      if (shown_[y][x] == want) continue;
      shown_[y][x] = want;
      if (cursor_x != x) {
        char move[32];
        std::snprintf(move, sizeof move, "\x1b[%d;%dH", row_offset + y + 1, column_offset + x + 1);
        out_buffer_ += move;
      }
      if (want.Foreground != fg_now) AppendColour(out_buffer_, false, fg_now = want.Foreground);
      if (want.Background != bg_now) AppendColour(out_buffer_, true, bg_now = want.Background);
      AppendCp437(out_buffer_, want.Character);
      cursor_x = x + 1;
    }
  }
  if (one_short != title_notice_shown_) {
    // Over the picture it would hide the row it is there to explain: the title instead.
    title_notice_shown_ = one_short;
    AppendTitle();
  }
  if (too_small && rows_ > 0 && !size_notice_shown_) {
    char notice[160];
    std::snprintf(notice, sizeof notice,
                  "\x1b[%d;1H\x1b[0m\x1b[7m terminal %dx%d: Vuriduz shows 80x25, this is what "
                  "fits \x1b[0m\x1b[K",
                  std::min(rows_, pc::kDisplayRows), columns_, rows_);
    out_buffer_ += notice;
    size_notice_shown_ = true;
  }
  Send();
}

}  // namespace host
