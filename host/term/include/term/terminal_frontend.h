#pragma once
// The terminal front-end: the VGA picture in the terminal's pixels where it shows them
// (terminal_picture.h), else the 25 shown rows as 24-bit-colour cells with CP437 mapped to
// Unicode, on the alternate screen; keys and the wheel from the terminal's input. The
// terminal is put back as it was on every way out (terminal_signals.h for signals), and
// nothing it does or fails to do holds the machine.
#include <termios.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/frame_change.h"
#include "host/live_frontend.h"
#include "pc/vga_display.h"
#include "term/graphics/terminal_replies.h"
#include "term/terminal_keys.h"
#include "term/terminal_picture.h"

namespace host {

class ScreenshotFolder;

// Which 24 of the 25 rows a terminal one row short shows: those that follow what the
// user does. At the top of what the display shows (the browser, the top of a picture)
// the top 24; at its end (nothing written below the 25 rows shown) the bottom 24; in
// between, the side the picture last moved to. A screen at both ends at once (a picture
// that fits) follows the user's last push: down (Down, PgDn, End, the wheel) shows the
// bottom 24, anything else the top 24.
class ShortTerminalRows {
 public:
  void Pushed(bool down) { pushed_down_ = down; }
  // The first of the 25 rows to show: 0 or 1.
  int FirstRow(const pc::DisplayState& display);

 private:
  int first_ = 0;
  int top_row_ = 0;
  bool pushed_down_ = false;
};

struct TerminalOptions {
  bool Cells = false;  // --cells: never ask for pixels
};

class TerminalFrontend : public LiveFrontend {
 public:
  // How long the terminal has to answer what it can show.
  static constexpr pc::TimeNs kReplyTimeout = 250'000'000;
  // A frame's primary DA answer not come by then is taken as lost.
  static constexpr pc::TimeNs kAnswerTimeout = 1'000'000'000;
  // How long leaving waits for the answers still owed.
  static constexpr pc::TimeNs kLeaveTimeout = 300'000'000;

  TerminalFrontend(int input_fd, int output_fd, TerminalOptions options = {});
  ~TerminalFrontend() override;

  // Raw input, alternate screen, cursor hidden, wheel reports on; then the terminal is
  // asked what it shows. False when the input is not a terminal.
  bool Enter();
  // What Enter found out: kCells when the picture is drawn in cells.
  PictureProtocol Protocol() const { return abilities_.Protocol; }
  // Back to the terminal as it was; then the last screen, with its colours, is printed
  // on the normal screen.
  void Leave(const pc::DisplayState& last);

  void Sleep(pc::TimeNs deadline) override;
  void PollInput(pc::TimeNs now, pc::Keyboard& keyboard) override;
  void FrameBegins(int64_t frame, const pc::DisplayState& display) override;
  std::string TitleNotice() override;
  void TitleChanged() override;
  // Where F2's screenshots go (the picture at its own size, at the monitor's aspect);
  // none takes none.
  void SetScreenshots(ScreenshotFolder* folder) { screenshots_ = folder; }

  // The strings that take the terminal and give it back.
  static const char kEnterSequence[];
  static const char kRestoreSequence[];

 private:
  // The terminal's own settings and normal screen back, if Enter changed them.
  void Restore();
  void ReadInput();
  // One read of the input (already known to be readable): false when nothing came.
  bool ReadOnce();
  void TakeInput(const char* bytes, size_t count);
  // The queries at Enter and the wait for their answers.
  void AskTerminal();
  // The output opened again not to block (writer_): false where it cannot be.
  bool OpenWriter();
  // Where the signal handlers write: the writer where there is one.
  int HandlersOutput() const { return writer_ >= 0 ? writer_ : out_; }
  // Writes `text` at once, through the writer within `timeout_ms` (false when the
  // terminal took not all of it by then), or whole to an output that is a file.
  bool WriteNow(std::string_view text, int timeout_ms);
  // Pixels from now on: false (cells stay) when the output cannot be written without
  // blocking.
  bool StartPicture();
  void FramePicture(const pc::DisplayState& display, const PictureLayout& layout);
  // What the terminal has not taken yet, written as far as it takes it now.
  void WritePending();
  // Whether the terminal is still busy with what it was sent: no new frame then.
  bool OutputBusy();
  // Sends out_buffer_ into the pending buffer (with the request for an answer when pixels
  // are possible), written as far as the terminal takes it now; written out whole where
  // the output could not be opened not to block.
  void Send();
  // SIGCONT took the terminal again: everything is drawn anew.
  void Redraw();
  // The answers owed, from the replies counted; told to the signal handlers.
  void CountAnswers();
  void OweAnswers();
  // Leaving: the answers owed are read and dropped, for kLeaveTimeout at most.
  void DropAnswers();
  // Sends what changed; `first` is the row of the 25 on the terminal's first line.
  void Draw(const pc::DisplayState& display, int first);
  void QueryTerminalSize();
  // The title into out_buffer_, when it changed.
  void AppendTitle();
  void Forget();  // what the terminal shows is unknown: all is sent again
  // Whether the frame shows what the last one drawn did; remembers it.
  bool SameAsDrawn(const pc::DisplayState& display);

  int in_;
  int out_;
  TerminalOptions options_;
  bool entered_ = false;
  bool input_gone_ = false;   // hung up, or at its end
  bool output_gone_ = false;  // a closed pipe, a terminal hung up
  bool gone_reported_ = false;
  termios saved_{}, raw_{};
  std::string restore_ = kRestoreSequence;  // what gives the terminal back
  TerminalKeyDecoder decoder_;
  // The terminal's answers, taken out of the input once the queries went out.
  graphics::TerminalReplyReader replies_;
  bool replies_in_input_ = false;
  TerminalInput input_;
  pc::TimeNs last_input_ = 0;
  pc::TimeNs last_read_ = -kNeverRead;
  bool input_waiting_ = true;  // a wait ended early: input (or a signal) may be there
  pc::TimeNs size_asked_ = 0;
  static constexpr pc::TimeNs kNeverRead = 1'000'000'000'000;
  int rows_ = 25, columns_ = 80;
  graphics::PixelSize window_pixels_;       // the kernel's idea of the window, if any
  int drawn_rows_ = 0, drawn_columns_ = 0;  // the size the last frame was drawn for
  ShortTerminalRows short_rows_;
  // What the terminal shows now, per cell: character and colours, to send only changes.
  struct Shown {
    uint8_t Character = 0;
    uint32_t Foreground = 0, Background = 0;
    bool Valid = false;
    bool operator==(const Shown&) const = default;
  };
  using ShownRow = std::array<Shown, pc::kDisplayColumns>;
  std::array<ShownRow, pc::kDisplayRows> shown_{};
  int shown_top_ = 0;  // the cell address of the row on the terminal's first line
  // What the last frame drawn was drawn from.
  bool drawn_valid_ = false;
  uint16_t drawn_start_ = 0;
  bool drawn_blink_off_ = false;
  bool drawn_blink_enabled_ = true;
  int drawn_first_ = 0;
  std::array<uint8_t, 26 * pc::kDisplayColumns * 2> drawn_cells_{};
  bool size_notice_shown_ = false;
  bool title_notice_shown_ = false;
  std::string shown_title_;
  std::string out_buffer_;
  ScreenshotFolder* screenshots_ = nullptr;

  // Pixels.
  PictureAbilities abilities_;
  std::unique_ptr<PictureEncoder> picture_;  // set while pixels can be shown
  TerminalGeometry geometry_;
  PictureLayout layout_;         // where the picture was drawn last
  bool showing_pixels_ = false;  // the screen holds the picture, not cells
  bool picture_dirty_ = true;    // the display changed since the last picture drawn
  FrameChange picture_change_;
  int writer_ = -1;  // the output again, opened not to block (cells and pixels alike)
  std::string pending_;
  size_t pending_at_ = 0;
  int requests_pending_ = 0;   // answer requests in pending_
  int answers_wanted_ = 0;     // requests written whose answer has not come
  int answers_seen_ = 0;       // the primary DA replies counted so far
  pc::TimeNs written_at_ = 0;  // when the last frame was written out
};

}  // namespace host
