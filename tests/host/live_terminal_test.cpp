// The real vuriduz in a terminal, end to end: tmux gives it a terminal of a chosen size
// and tells what the terminal shows and which modes it is in. Every way out gives the
// terminal back as it was; a terminal one row short shows the last row at the end of a
// picture; without a terminal or a display it says so and ends at once. Skipped where
// tmux is not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/virtual_screen.h"
#include "tests/support/scratch_drive.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace xvfb;
using vuriduz::testing::ScratchDrive;

constexpr const char* kVuriduz = VURIDUZ_LIVE_PATH;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A tmux server of our own, one window of `columns` x `rows` running `command`.
class Tmux {
 public:
  Tmux(int columns, int rows, const std::string& command)
      : socket_("vuriduz-test-" + std::to_string(getpid()) + "-" + std::to_string(++count_)) {
    Run("new-session -d -s t -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
        Quoted(command));
  }
  ~Tmux() { Run("kill-server"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  std::string Run(const std::string& arguments) {
    return Output("tmux -L " + socket_ + " " + arguments);
  }
  // A format of the pane: #{alternate_on}, #{cursor_flag}, #{mouse_sgr_flag}...
  std::string Pane(const std::string& format) {
    std::string value = Run("display -p -t t " + Quoted(format));
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  std::vector<std::string> Screen() {
    std::vector<std::string> lines;
    std::istringstream text(Run("capture-pane -p -t t"));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
  void Keys(const std::string& keys) { Run("send-keys -t t " + keys); }

 private:
  static inline int count_ = 0;
  std::string socket_;
};

// A scratch tree with a tall picture whose rows say their number, and the script that
// runs vuriduz in it with the terminal's settings taken before and after.
class LiveTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("tmux")) GTEST_SKIP() << "tmux is not installed";
    std::string picture;
    for (int row = 1; row <= 60; ++row) picture += "row " + std::to_string(row) + "\r\n";
    drive_.Write("TALL.ANS", picture);
  }

  // `sh -c` runs vuriduz in the picture tree (its pid in "pid") between two `stty -a`;
  // "rc" gets its status. The files are kept apart from the tree it shows.
  std::string Script(const std::string& arguments, const std::string& environment = "") {
    return "cd " + Quoted(drive_.Root().string()) + " && stty -a > " + Quoted(File("before")) +
           "; env -u DISPLAY -u WAYLAND_DISPLAY " + environment + " sh -c " +
           Quoted(Launch(arguments)) + "; echo $? > " + Quoted(File("rc")) + "; stty -a > " +
           Quoted(File("after")) + "; sleep 600";
  }
  // The command that leaves its pid in "pid", then is vuriduz, errors in "err".
  std::string Launch(const std::string& arguments) const {
    return "echo $$ > " + Quoted(File("pid")) + "; exec " + kVuriduz + " " + arguments + " 2> " +
           Quoted(File("err"));
  }
  fs::path File(const std::string& name) const { return files_.Path(name); }
  pid_t Pid() {
    pid_t pid = 0;
    WaitFor([&] { return (pid = std::atoi(Slurp(File("pid")).c_str())) > 0; });
    return pid;
  }
  std::string Status() {
    // stty writes its settings in one go, the last line ending the file.
    WaitFor([&] {
      const std::string after = Slurp(File("after"));
      return !Slurp(File("rc")).empty() && !after.empty() && after.back() == '\n';
    });
    std::string rc = Slurp(File("rc"));
    while (!rc.empty() && rc.back() == '\n') rc.pop_back();
    return rc;
  }

  // Named as its own 8.3 name: the aliases of other tests' directories beside it in the
  // temporary directory come and go while this one runs.
  ScratchDrive drive_{"lt"}, files_;
};

// Each signal that can be caught gives the terminal back — settings, normal screen,
// cursor, no mouse reports — and ends with the signal's own status; SIGTERM and SIGHUP
// end the program as Ctrl-Break does.
class LiveTerminalSignal : public LiveTerminal, public ::testing::WithParamInterface<int> {};

TEST_P(LiveTerminalSignal, RestoresTheTerminal) {
  const int signal_number = GetParam();
  Tmux tmux(80, 25, Script(""));
  const pid_t pid = Pid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitFor([&] { return tmux.Pane("#{alternate_on}") == "1"; }));
  EXPECT_EQ(tmux.Pane("#{cursor_flag} #{mouse_sgr_flag}"), "0 1");
  kill(pid, signal_number);
  const std::string expected = signal_number == SIGTERM || signal_number == SIGHUP
                                   ? "255"
                                   : std::to_string(128 + signal_number);
  EXPECT_EQ(Status(), expected);
  EXPECT_EQ(Slurp(File("before")), Slurp(File("after")));
  EXPECT_EQ(tmux.Pane("#{alternate_on} #{cursor_flag} #{mouse_sgr_flag} #{mouse_standard_flag}"),
            "0 1 0 0");
}

INSTANTIATE_TEST_SUITE_P(Signals, LiveTerminalSignal,
                         ::testing::Values(SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGABRT,
                                           SIGSEGV, SIGBUS, SIGFPE),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

// Stopped, the terminal is the shell's; `fg` gives it back to vuriduz, raw, redrawn.
TEST_F(LiveTerminal, StopAndForegroundResumeWithRawKeys) {
  if (!HaveProgram("bash")) GTEST_SKIP() << "bash is not installed";
  Tmux tmux(80, 25, "bash --norc --noprofile -i");
  // One line a command: the job that stops is vuriduz alone.
  tmux.Keys(
      Quoted("cd " + Quoted(drive_.Root().string()) + "; stty -a > " + Quoted(File("before"))) +
      " Enter");
  tmux.Keys(Quoted("env -u DISPLAY -u WAYLAND_DISPLAY sh -c " + Quoted(Launch(""))) + " Enter");
  const pid_t pid = Pid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitFor([&] { return tmux.Pane("#{alternate_on}") == "1"; }));
  kill(pid, SIGTSTP);
  EXPECT_TRUE(WaitFor([&] { return tmux.Pane("#{alternate_on} #{cursor_flag}") == "0 1"; }));
  tmux.Keys("fg Enter");
  EXPECT_TRUE(WaitFor([&] { return tmux.Pane("#{alternate_on} #{cursor_flag}") == "1 0"; }));
  // Raw keys again: Down and Enter open the picture at once (no line to finish).
  tmux.Keys("Down Enter");
  EXPECT_TRUE(WaitFor([&] { return tmux.Screen().at(0).rfind("row 1", 0) == 0; }))
      << tmux.Run("capture-pane -p -t t");
  tmux.Keys("Escape Escape");
  ASSERT_TRUE(WaitFor([&] { return Ended(pid); }));
  tmux.Keys(Quoted("echo $? > " + Quoted(File("rc")) + "; stty -a > " + Quoted(File("after"))) +
            " Enter");
  EXPECT_EQ(Status(), "0");
  EXPECT_EQ(Slurp(File("before")), Slurp(File("after")));
}

// Started by tmux itself, with no shell's job control, SIGTSTP cannot stop it (its
// process group is orphaned): the terminal is given back, then taken again at once, raw
// and redrawn, instead of the program running on unseen.
TEST_F(LiveTerminal, StopWithoutJobControlTakesTheTerminalBack) {
  Tmux tmux(80, 25, Script(""));
  const pid_t pid = Pid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitFor([&] { return tmux.Pane("#{alternate_on}") == "1"; }, 5000ms));
  const fs::path output = File("output");
  tmux.Run("pipe-pane -t t " + Quoted("cat > " + Quoted(output.string())));
  kill(pid, SIGTSTP);
  // The normal screen back, then the alternate one again.
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string sent = Slurp(output);
        const size_t left = sent.find("\x1b[?1049l");
        return left != std::string::npos && sent.find("\x1b[?1049h", left) != std::string::npos;
      },
      5000ms))
      << "the terminal was not taken back";
  EXPECT_TRUE(
      WaitFor([&] { return tmux.Pane("#{alternate_on} #{cursor_flag}") == "1 0"; }, 2000ms));
  tmux.Keys("Down Enter");
  EXPECT_TRUE(WaitFor([&] { return tmux.Screen().at(0).rfind("row 1", 0) == 0; }, 5000ms))
      << tmux.Run("capture-pane -p -t t");
  tmux.Keys("Escape Escape");
  EXPECT_EQ(Status(), "0");
  EXPECT_EQ(Slurp(File("before")), Slurp(File("after")));
}

// 80x24: the browser's eight list lines and, at the end of a tall picture, its last row.
TEST_F(LiveTerminal, OneRowShortShowsTheListAndTheLastRow) {
  for (int i = 1; i <= 8; ++i) drive_.Write("PIC" + std::to_string(i) + ".ANS", "x\r\n");
  Tmux tmux(80, 24, Script(""));
  // The list is "..", PIC1.ANS to PIC8.ANS, TALL.ANS, the drives; its first eight lines
  // are rows 2-9.
  ASSERT_TRUE(WaitFor([&] {
    const auto screen = tmux.Screen();
    return screen.size() == 24 && screen[1].find("..") != std::string::npos &&
           screen[8].find("PIC7.ANS") != std::string::npos;
  })) << tmux.Run("capture-pane -p -t t");
  tmux.Keys("Down Down Down Down Down Down Down Down Down Enter");
  ASSERT_TRUE(WaitFor([&] { return tmux.Screen().at(0).rfind("row 1", 0) == 0; }))
      << tmux.Run("capture-pane -p -t t");
  tmux.Keys("End");
  EXPECT_TRUE(WaitFor([&] {
    const auto screen = tmux.Screen();
    return screen.size() == 24 && screen[23].rfind("row 60", 0) == 0;
  })) << tmux.Run("capture-pane -p -t t");
  tmux.Keys("Home");
  EXPECT_TRUE(WaitFor([&] { return tmux.Screen().at(0).rfind("row 1", 0) == 0; }))
      << tmux.Run("capture-pane -p -t t");
  tmux.Keys("Escape Escape");
  EXPECT_EQ(Status(), "0");
}

// Grown from 80x24 to 120x40, the terminal shows the 25 rows in its middle on black, and
// its title no longer speaks of the row it was short.
TEST_F(LiveTerminal, ALargerTerminalCentresThePictureOnBlack) {
  Tmux tmux(80, 24, Script("TALL.ANS", "SDL_AUDIODRIVER=dummy"));
  ASSERT_TRUE(WaitFor([&] { return tmux.Pane("#{pane_title}").find("80x24") != std::string::npos; },
                      5000ms))
      << tmux.Pane("#{pane_title}");
  tmux.Run("resize-window -t t -x 120 -y 40");
  // 40 rows: 7 above the picture, 8 below; 120 columns: 20 either side.
  EXPECT_TRUE(WaitFor(
      [&] {
        const auto screen = tmux.Screen();
        return screen.size() == 40 && screen[7].rfind(std::string(20, ' ') + "row 1", 0) == 0 &&
               screen[31].rfind(std::string(20, ' ') + "row 25", 0) == 0;
      },
      5000ms))
      << tmux.Run("capture-pane -p -t t");
  EXPECT_TRUE(WaitFor([&] { return tmux.Pane("#{pane_title}").find("80x24") == std::string::npos; },
                      2000ms))
      << tmux.Pane("#{pane_title}");
  // The border is black, not the terminal's own background (tmux gives no rows that are
  // only border: the picture's first and last rows begin with it).
  for (const int row : {7, 31}) {
    const std::string line = tmux.Run("capture-pane -e -p -t t -S " + std::to_string(row) + " -E " +
                                      std::to_string(row));
    EXPECT_EQ(line.rfind("\x1b[48;2;0;0;0m" + std::string(20, ' '), 0), 0u)
        << "row " << row << ": " << line;
  }
  tmux.Keys("Escape Escape");
  EXPECT_EQ(Status(), "0");
}

// `vuriduz DIR` opens the directory named without its slash.
TEST_F(LiveTerminal, ADirectoryNamedOpensIt) {
  drive_.Write("art/INSIDE.ANS", "x\r\n");
  Tmux tmux(80, 25, Script("art"));
  EXPECT_TRUE(WaitFor([&] {
    return tmux.Run("capture-pane -p -t t").find("INSIDE.ANS") != std::string::npos;
  })) << tmux.Run("capture-pane -p -t t");
  tmux.Keys("Escape");
  EXPECT_EQ(Status(), "0");
}

// A terminal that goes away (its window closed) ends the run; nothing is left running.
TEST_F(LiveTerminal, AClosedTerminalEndsTheRun) {
  pid_t pid = 0;
  {
    Tmux tmux(80, 25, Script(""));
    pid = Pid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return tmux.Pane("#{alternate_on}") == "1"; }));
  }
  EXPECT_TRUE(WaitFor([&] { return Ended(pid); })) << "still running";
}

// Its output closed under it (`vuriduz | head -c 100`), the run ends with the terminal
// as it was.
TEST_F(LiveTerminal, AClosedOutputEndsTheRun) {
  Tmux tmux(80, 25,
            "cd " + Quoted(drive_.Root().string()) + " && stty -a > " + Quoted(File("before")) +
                "; env -u DISPLAY -u WAYLAND_DISPLAY " + kVuriduz +
                " 2>/dev/null | head -c 100 > /dev/null; echo done > " + Quoted(File("rc")) +
                "; stty -a > " + Quoted(File("after")) + "; sleep 600");
  EXPECT_EQ(Status(), "done");
  EXPECT_EQ(Slurp(File("before")), Slurp(File("after")));
}

// 16-bit samples: a raw file, or a WAV file's data chunk.
std::vector<int16_t> Samples(const std::string& bytes, bool wav) {
  size_t at = 0, end = bytes.size();
  if (wav) {
    const size_t data = bytes.find("data");
    if (data == std::string::npos || data + 8 > bytes.size()) return {};
    at = data + 8;
  }
  std::vector<int16_t> samples((end - at) / 2);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + at, samples.size() * 2);
  return samples;
}

// The loudness of each 50 ms, from any sample on: running sums of the squares, so that
// two sounds can be aligned to the sample before their envelopes are compared (on a grid
// of whole windows the same music can lie up to half a window off, and score 0.93).
class Loudness {
 public:
  static constexpr size_t kWindow = 49716 / 20;

  explicit Loudness(const std::vector<int16_t>& samples) : sums_(samples.size() + 1) {
    for (size_t i = 0; i < samples.size(); ++i) {
      sums_[i + 1] = sums_[i] + double(samples[i]) * samples[i];
    }
  }
  size_t Samples() const { return sums_.size() - 1; }
  std::vector<double> Envelope(size_t from, size_t windows) const {
    std::vector<double> envelope;
    for (size_t w = 0; w < windows && from + (w + 1) * kWindow <= Samples(); ++w) {
      const size_t at = from + w * kWindow;
      envelope.push_back(std::sqrt((sums_[at + kWindow] - sums_[at]) / kWindow));
    }
    return envelope;
  }

 private:
  std::vector<double> sums_;
};

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (size_t i = 0; i < n; ++i) sa += a[i], sb += b[i], saa += a[i] * a[i], sbb += b[i] * b[i];
  for (size_t i = 0; i < n; ++i) sab += a[i] * b[i];
  const double cov = sab - sa * sb / n, va = saa - sa * sa / n, vb = sbb - sb * sb / n;
  return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : -1;
}

// The best correlation of the envelope `part` with `whole`'s from any of its samples.
double BestCorrelation(const std::vector<double>& part, const Loudness& whole) {
  double best = -1;
  for (size_t from = 0; from + part.size() * Loudness::kWindow <= whole.Samples(); ++from) {
    best = std::max(best, Correlation(part, whole.Envelope(from, part.size())));
  }
  return best;
}

// A PulseAudio server of the test's own with one null sink at the chip's rate, and a
// recording of what is played to it: a software sound device that takes the samples in
// real time, as a card does. (SDL's disk driver takes them about 2 % faster, so the
// front-end's queue runs dry and is refilled with silence every two seconds.)
class PulseSink {
 public:
  static bool Available() { return HaveProgram("pulseaudio") && HaveProgram("parec"); }

  PulseSink(const fs::path& dir, const fs::path& recording) : dir_(dir) {
    std::ofstream(dir / "default.pa")
        << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << Socket()
        << "\nload-module module-null-sink sink_name=vuriduz rate=49716 format=s16le channels=1"
        << "\nset-default-sink vuriduz\n";
    // Its home and runtime directory are the test's, for its cookie and its state. Both
    // end by themselves should the test not stop them: the server once it has had no
    // client for a while, the recording after a minute.
    daemon_ = Start("daemon", "env HOME=" + Quoted(dir) + " XDG_RUNTIME_DIR=" + Quoted(dir) +
                                  " pulseaudio -n -F " + Quoted(dir / "default.pa") +
                                  " --daemonize=no --exit-idle-time=10 --use-pid-file=no" +
                                  " --disable-shm=yes --log-target=file:" + Quoted(dir / "log"));
    if (daemon_ > 0 && WaitFor([&] { return Answers(); })) {
      recorder_ = Start("recorder", "env " + Environment() +
                                        " timeout 60 parec -d vuriduz.monitor --rate=49716"
                                        " --format=s16le --channels=1 --raw --latency-msec=20 " +
                                        Quoted(recording));
    }
  }
  ~PulseSink() {
    Stop();
    Stop(daemon_);
  }
  PulseSink(const PulseSink&) = delete;
  PulseSink& operator=(const PulseSink&) = delete;

  bool Recording() const { return recorder_ > 0; }
  // What a client needs to play there.
  std::string Environment() const { return "PULSE_SERVER=unix:" + Socket(); }
  // Ends the recording, its file complete.
  void Stop() { Stop(recorder_); }

 private:
  std::string Socket() const { return (dir_ / "native").string(); }
  bool Answers() const {
    return std::system((Environment() + " pactl info >/dev/null 2>&1").c_str()) == 0;
  }
  // `command` in the background, its pid once it runs.
  pid_t Start(const std::string& name, const std::string& command) {
    const fs::path pid_file = dir_ / (name + ".pid");
    std::system(("sh -c " + Quoted("echo $$ > " + Quoted(pid_file) + "; exec " + command) +
                 " </dev/null >/dev/null 2>&1 &")
                    .c_str());
    pid_t pid = 0;
    WaitFor([&] { return (pid = std::atoi(Slurp(pid_file).c_str())) > 0; });
    return pid;
  }
  static void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    WaitFor([&] { return Ended(pid); });
    pid = 0;
  }

  fs::path dir_;
  pid_t daemon_ = 0, recorder_ = 0;
};

// The terminal plays the music: what a sound device was given to play is what the
// headless run of the same keys writes to --wav, once aligned to the sample; and with a
// device there is no word of it being off. (Not always the same samples: the program
// starts the music on the first timer tick after its start-up, which a slow host may make
// a tick later than the virtual clock's.)
TEST_F(LiveTerminal, TheMusicPlaysInTheTerminal) {
  if (!PulseSink::Available()) GTEST_SKIP() << "PulseAudio's server and parec are not installed";
  const fs::path recording = File("played.raw");
  files_.MakeDir("pulse");
  PulseSink sink(files_.Path("pulse"), recording);
  ASSERT_TRUE(sink.Recording());
  // SDL's PulseAudio driver leaves one request of its device watch unreleased, which a
  // sanitizer build would report as the run's leak.
  const fs::path suppressions = files_.Write("leaks.supp", "leak:libpulse.so\n");
  Tmux tmux(
      80, 25,
      Script("", "SDL_AUDIODRIVER=pulseaudio " + sink.Environment() + " LSAN_OPTIONS=" +
                     Quoted("suppressions=" + suppressions.string() + ":print_suppressions=0")));
  ASSERT_TRUE(WaitFor([&] { return tmux.Pane("#{alternate_on}") == "1"; }));
  // The music from its first sound, long enough for the comparison below and half a
  // second more; then the run ends.
  constexpr size_t kWindows = 50, kMargin = 49716 / 4;
  const auto loud = [](int16_t s) { return s != 0; };
  const auto heard = [&](const std::vector<int16_t>& played) {
    const auto first = std::find_if(played.begin(), played.end(), loud);
    const auto last = std::find_if(played.rbegin(), played.rend(), loud).base();
    return static_cast<size_t>(std::max<ptrdiff_t>(last - first, 0));
  };
  EXPECT_TRUE(WaitFor([&] {
    return heard(Samples(Slurp(recording), false)) >
           kWindows * Loudness::kWindow + kMargin + 49716 / 2;
  })) << "the live run played too little";
  tmux.Keys("Escape");
  EXPECT_EQ(Status(), "0");
  EXPECT_EQ(Slurp(File("err")), "");
  sink.Stop();
  const std::string wav = File("headless.wav").string();
  ASSERT_EQ(
      std::system((std::string(VURIDUZ_HEADLESS_PATH) + " --root " +
                   Quoted(drive_.Root().string()) + " --cwd " + Quoted(drive_.Root().string()) +
                   " --keys 'wait:700 esc' --wav " + Quoted(wav) + " >/dev/null")
                      .c_str()),
      0);
  // The last 2.5 s of what was played, up to a quarter of a second before the music
  // stopped: a device that starts late (PulseAudio's null sink takes from a few hundred
  // milliseconds to two seconds here) plays the cushion queued before it started, then
  // the music where it is by then.
  const std::vector<int16_t> played = Samples(Slurp(recording), false);
  const auto last = std::find_if(played.rbegin(), played.rend(), loud).base();
  ASSERT_GT(heard(played), kWindows * Loudness::kWindow + kMargin)
      << "the live run played " << heard(played) << " samples";
  const std::vector<double> live = Loudness(played).Envelope(
      static_cast<size_t>(last - played.begin()) - kMargin - kWindows * Loudness::kWindow,
      kWindows);
  const std::vector<int16_t> expected = Samples(Slurp(wav), true);
  const double correlation = BestCorrelation(live, Loudness(expected));
  EXPECT_GE(correlation, 0.99);
  // Far closer than the same music played backwards.
  const std::vector<int16_t> reversed(expected.rbegin(), expected.rend());
  EXPECT_GT(correlation, BestCorrelation(live, Loudness(reversed)) + 0.1);
}

// Without a runtime directory, where PulseAudio's client would make its own under the
// home and the temporary directory, a run with the sound device's own choice of driver
// writes nothing in either.
TEST_F(LiveTerminal, WritesNothingUnderHomeOrTheTemporaryDirectory) {
  files_.MakeDir("home");
  files_.MakeDir("tmp");
  const fs::path home = File("home"), temporary = File("tmp");
  Tmux tmux(80, 25,
            Script("",
                   "-u XDG_RUNTIME_DIR -u PULSE_SERVER -u PULSE_RUNTIME_PATH -u "
                   "SDL_AUDIODRIVER -u XDG_CONFIG_HOME HOME=" +
                       Quoted(home.string()) + " TMPDIR=" + Quoted(temporary.string())));
  ASSERT_TRUE(WaitFor([&] { return tmux.Pane("#{alternate_on}") == "1"; }, 5000ms));
  tmux.Keys("Escape");
  EXPECT_EQ(Status(), "0");
  for (const fs::path& dir : {home, temporary}) {
    std::string written;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      written += entry.path().string() + "\n";
    EXPECT_EQ(written, "") << "under " << dir;
  }
}

// A picture whose SAUCE record asks for iCE colours shows its bright backgrounds in the
// terminal; F3 turns them back into blinking (the user's key over the record); F2 writes
// the picture into the directory vuriduz started in, said once at the end.
TEST_F(LiveTerminal, IceColoursFromThePictureAndTheKeys) {
  std::string record(128, '\0');
  record.replace(0, 7, "SAUCE00");
  record[94] = record[95] = 1;
  record[105] = 0x01;  // non-blink
  drive_.Write("ICE.ANS", "\x1b[5;44;33mbright blue\x1b[0m\r\n\x1a" + record);
  Tmux tmux(80, 25, Script("ICE.ANS", "SDL_AUDIODRIVER=dummy"));
  const auto first_row = [&] { return tmux.Run("capture-pane -e -p -t t -S 0 -E 0"); };
  // Bit 7 over blue: the bright blue background, yellow letters that do not blink.
  const std::string bright = "48;2;85;85;255m", dark = "48;2;0;0;170m";
  ASSERT_TRUE(WaitFor([&] { return first_row().find(bright) != std::string::npos; }))
      << first_row();
  tmux.Keys("F3");
  EXPECT_TRUE(WaitFor([&] { return first_row().find(dark) != std::string::npos; })) << first_row();
  tmux.Keys("F2");
  EXPECT_TRUE(WaitFor([&] { return fs::exists(drive_.Path("vuriduz-0001.png")); }));
  tmux.Keys("Escape");
  EXPECT_EQ(Status(), "0");
  EXPECT_EQ(Slurp(File("err")),
            "screenshots: vuriduz-0001.png in " + drive_.Root().string() + "\n");
}

// No terminal on the input and no display: one line, status 2, at once and drawing
// nothing.
TEST(LiveStart, NoTerminalAndNoDisplayIsOneLineAndStatusTwo) {
  const auto start = std::chrono::steady_clock::now();
  const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + kVuriduz +
                              " / </dev/null 2>&1; echo \"status $?\"";
  const std::string out = Output(command);
  // At once: not waiting for a terminal that will not come (bounded for a busy machine).
  EXPECT_LT(std::chrono::steady_clock::now() - start, kPatience);
  EXPECT_EQ(out.substr(out.find('\n') + 1), "status 2\n") << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
}

// A mistake in the options or the parameter: one line, status 2, nothing run or drawn.
TEST(LiveStart, AMistakenOptionIsOneLineAndStatusTwo) {
  for (const std::string& parameter :
       std::vector<std::string>{"--bogus", "-V /", "''", "/ ''", std::string(200, 'x'),
                                "/" + std::string(130, 'y') + "/"}) {
    const std::string out = Output(std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + kVuriduz +
                                   " " + parameter + " </dev/null 2>&1; echo \"status $?\"");
    EXPECT_EQ(out.rfind("vuriduz: ", 0), 0u) << out;
    EXPECT_EQ(out.substr(out.find('\n') + 1), "status 2\n") << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  }
  for (const char* options : {"--dots 7", "--aspect wide", "--baud", "--sauce-settings no"}) {
    const std::string out = Output(std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + kVuriduz +
                                   " " + options + " / </dev/null 2>&1; echo \"status $?\"");
    EXPECT_EQ(
        out.rfind(std::string("vuriduz: ") + std::strtok(std::string(options).data(), " "), 0), 0u)
        << out;
    EXPECT_EQ(out.substr(out.find('\n') + 1), "status 2\n") << out;
  }
}

TEST(LiveStart, HelpAndVersionComeBeforeAnything) {
  const std::string help = Output(std::string(kVuriduz) + " --help </dev/null; echo \"status $?\"");
  EXPECT_NE(help.find("Usage: vuriduz"), std::string::npos);
  EXPECT_NE(help.find("F10"), std::string::npos);
  EXPECT_NE(help.find("--aspect"), std::string::npos);
  EXPECT_NE(help.find("status 0"), std::string::npos);
  const std::string version = Output(std::string(kVuriduz) + " --version </dev/null");
  EXPECT_EQ(version.rfind("vuriduz ", 0), 0u) << version;
}

}  // namespace
}  // namespace host
