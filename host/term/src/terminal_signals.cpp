#include "term/terminal_signals.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace host {

namespace {

// What the handlers use: written only while no handler can run it (armed is cleared
// first), read only by the handlers.
struct Bytes {
  char Data[256];
  size_t Length = 0;
};
Bytes g_restore, g_enter;
termios g_saved, g_raw;
int g_in = -1, g_out = -1;
volatile sig_atomic_t g_armed = 0;
volatile sig_atomic_t g_answers_owed = -1;

volatile sig_atomic_t g_terminations = 0;
volatile sig_atomic_t g_termination_pending = 0;
volatile sig_atomic_t g_redraw = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_resized = 0;

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

// The output is the front-end's, opened not to block: a terminal that reads nothing gets
// kPutMs to take the bytes, then is given up on, so that no signal's way out hangs on it.
constexpr int kPutMs = 250;

void Put(const Bytes& bytes) {
  const int64_t end = MonotonicMs() + kPutMs;
  size_t done = 0;
  while (done < bytes.Length) {
    const ssize_t n = write(g_out, bytes.Data + done, bytes.Length - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return;
    const int64_t left = end - MonotonicMs();
    if (left <= 0) return;
    pollfd fd{g_out, POLLOUT, 0};
    poll(&fd, 1, static_cast<int>(left));
  }
}

// Reads and drops the input until `answers` primary DA answers (ESC [ ? ... c) have come,
// for 300 ms at most. Only calls that are safe in a handler.
void DropAnswers(int answers) {
  const int64_t end = MonotonicMs() + 300;
  int seen = 0;
  int state = 0;  // 0 nothing, 1 ESC, 2 ESC [, 3 ESC [ ? and its parameters
  while (seen < answers) {
    const int64_t left = end - MonotonicMs();
    if (left <= 0) return;
    pollfd fd{g_in, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(fd.revents & POLLIN)) return;
    char buffer[256];
    const ssize_t n = read(g_in, buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (c == '\x1b') {
        state = 1;
      } else if (state == 1) {
        state = c == '[' ? 2 : 0;
      } else if (state == 2) {
        state = c == '?' ? 3 : 0;
      } else if (state == 3) {
        if (c == 'c') ++seen;
        if (!((c >= '0' && c <= '9') || c == ';')) state = 0;
      }
    }
  }
}

void RestoreNow() {
  if (!g_armed) return;
  const int saved_errno = errno;
  Put(g_restore);
  if (g_answers_owed > 0) DropAnswers(g_answers_owed);
  tcsetattr(g_in, TCSAFLUSH, &g_saved);
  errno = saved_errno;
}

void EnterAgain() {
  if (!g_armed) return;
  const int saved_errno = errno;
  tcsetattr(g_in, TCSAFLUSH, &g_raw);
  Put(g_enter);
  g_redraw = 1;
  errno = saved_errno;
}

void SetAction(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

// Back to the default action with the signal unblocked, then the signal again: the
// process ends (or stops) with the signal's own status.
void RaiseDefault(int signal_number) {
  SetAction(signal_number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
}

void OnFatal(int signal_number) {
  RestoreNow();
  RaiseDefault(signal_number);
  _exit(128 + signal_number);  // only if the default action did not end it
}

void OnTermination(int signal_number) {
  g_terminations = g_terminations + 1;
  if (g_terminations >= 2) OnFatal(signal_number);
  g_termination_pending = 1;
}

void OnStop(int signal_number) {
  RestoreNow();
  g_continued = 0;
  RaiseDefault(signal_number);
  // Continued: SIGCONT's handler has taken the terminal again. No SIGCONT came when the
  // stop never happened: the kernel drops SIGTSTP in an orphaned process group (started
  // by tmux itself, no shell's job control), and no one would wake us anyway. The
  // terminal is taken back rather than left to a program running on unseen.
  if (!g_continued) EnterAgain();
  SetAction(signal_number, OnStop);
}

void OnContinue(int) {
  g_continued = 1;
  EnterAgain();
  g_resized = 1;  // it may have changed while we were stopped
}

void OnResize(int) {
  g_resized = 1;
}

void Copy(Bytes& to, std::string_view from) {
  to.Length = std::min(from.size(), sizeof to.Data);
  std::memcpy(to.Data, from.data(), to.Length);
}

// Installs `handler` unless the signal came to us ignored.
void Install(int signal_number, void (*handler)(int), bool keep_ignored) {
  if (keep_ignored) {
    struct sigaction old {};
    if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  }
  SetAction(signal_number, handler);
}

}  // namespace

void InstallTerminalSignals() {
  Install(SIGTERM, OnTermination, false);
  Install(SIGHUP, OnTermination, true);
  Install(SIGINT, OnFatal, true);
  Install(SIGQUIT, OnFatal, true);
  for (const int fatal : {SIGPIPE, SIGABRT, SIGSEGV, SIGBUS, SIGFPE})
    Install(fatal, OnFatal, false);
  Install(SIGTSTP, OnStop, true);
  Install(SIGCONT, OnContinue, false);
  Install(SIGWINCH, OnResize, false);
}

void ArmTerminalRestore(int in_fd, int out_fd, const termios& saved, std::string_view restore,
                        const termios& raw, std::string_view enter) {
  g_armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_in = in_fd;
  g_out = out_fd;
  g_saved = saved;
  g_raw = raw;
  Copy(g_restore, restore);
  Copy(g_enter, enter);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_armed = 1;
}

void DisarmTerminalRestore() {
  g_armed = 0;
}

void SetAnswersOwed(int answers) {
  g_answers_owed = answers;
}

bool TakeTerminationRequest() {
  if (!g_termination_pending) return false;
  g_termination_pending = 0;
  return true;
}

bool TakeResize() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

bool TakeRedrawRequest() {
  if (!g_redraw) return false;
  g_redraw = 0;
  return true;
}

}  // namespace host
