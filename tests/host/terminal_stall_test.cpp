// The real vuriduz on a terminal that stops reading: a pseudo-terminal whose other end
// reads the start of the run, then nothing, and is stuffed full, as a pane whose output
// is held. SIGTERM or SIGHUP still ends the run, the terminal's settings given back,
// instead of the last writes waiting for room that never comes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/host/virtual_screen.h"
#include "tests/support/scratch_drive.h"

namespace host {
namespace {

using namespace std::chrono_literals;
using namespace xvfb;
using vuriduz::testing::ScratchDrive;

class StalledTerminal : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_name_ = ptsname(master_);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(master_, TIOCSWINSZ, &size);
    std::string picture;
    // No blanks in a row: what a frame leaves as it was is skipped, not written.
    for (int row = 1; row <= 60; ++row) picture += "row-" + std::to_string(row) + "\r\n";
    drive_.Write("TALL.ANS", picture);
  }
  void TearDown() override {
    if (pid_ > 0) WaitExit(pid_, 0ms);
    if (master_ >= 0) close(master_);
  }

  // vuriduz on the pseudo-terminal, as its controlling terminal, errors into a file.
  void Start(const std::string& argument) {
    const std::string err = files_.Path("err").string();
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      setsid();
      const int slave = open(slave_name_.c_str(), O_RDWR);
      if (slave < 0) _exit(127);
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      const int error = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(error, 2);
      if (chdir(drive_.Root().c_str()) != 0) _exit(127);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("TMUX");
      setenv("TERM", "xterm-256color", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      execl(VURIDUZ_LIVE_PATH, VURIDUZ_LIVE_PATH, argument.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  // What was written, without its CSI and OSC sequences: a row drawn over two frames
  // reads whole.
  static std::string Text(const std::string& sent) {
    std::string text;
    for (size_t i = 0; i < sent.size(); ++i) {
      if (sent[i] != '\x1b' || i + 1 >= sent.size()) {
        text += sent[i];
      } else if (sent[i + 1] == '[') {
        for (i += 2; i < sent.size() && !(sent[i] >= 0x40 && sent[i] <= 0x7E); ++i) {
        }
      } else if (sent[i + 1] == ']') {
        for (i += 2; i < sent.size() && sent[i] != '\x07'; ++i) {
        }
      }
    }
    return text;
  }
  // Reads what the program writes until `text` has come.
  bool ReadUntil(const std::string& text) {
    std::string& seen = seen_;
    return WaitFor(
        [&] {
          char buffer[4096];
          pollfd fd{master_, POLLIN, 0};
          while (poll(&fd, 1, 0) == 1 && (fd.revents & POLLIN)) {
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, static_cast<size_t>(n));
          }
          return Text(seen).find(text) != std::string::npos;
        },
        10000ms);
  }
  // Fills the terminal's way to its reader from a descriptor of our own: from now on the
  // program's writes find no room.
  void Stuff() {
    const int stuffer = open(slave_name_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(stuffer, 0);
    // The kernel moves what it holds on to the reader's side a little later, which makes
    // room again: filled until no room comes for a while.
    const std::string block(4096, 'x');
    pollfd fd{stuffer, POLLOUT, 0};
    for (int round = 0; round < 64 && poll(&fd, 1, 300) == 1 && (fd.revents & POLLOUT); ++round) {
      while (write(stuffer, block.data(), block.size()) > 0) {
      }
    }
    close(stuffer);
  }

  int master_ = -1;
  std::string slave_name_, seen_;
  pid_t pid_ = 0;
  ScratchDrive drive_, files_;
};

TEST_P(StalledTerminal, ASignalEndsTheRun) {
  Start("TALL.ANS");
  ASSERT_TRUE(ReadUntil("row-25")) << "the picture was not drawn: " << Text(seen_) << "\n"
                                   << files_.Read("err");
  Stuff();
  // Scrolling on a terminal that takes nothing: frames wait, the machine does not.
  ASSERT_EQ(write(master_, "\x1b[6~\x1b[6~", 8), 8);
  kill(pid_, GetParam());
  const std::optional<int> status = WaitExit(pid_, 3000ms);
  pid_ = 0;
  // Ended as on Ctrl-Break, not by a second signal or a kill.
  EXPECT_EQ(status, std::optional<int>(255));
}

INSTANTIATE_TEST_SUITE_P(Signals, StalledTerminal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace host
