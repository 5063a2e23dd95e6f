// The ANSI display's hot paths: the terminal on plain text and on dense escape
// sequences, and the loader on a full-height picture read through the machine's DOS.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "emulated_machine.h"
#include "headless/headless_frontend.h"
#include "shell/program.h"
#include "tests/support/program_rig.h"
#include "tests/support/scratch_drive.h"

namespace {

using vuriduz::testing::ProgramRig;
using vuriduz::testing::ScratchDrive;

// One chunk as the loader hands it over: at most 255 bytes.
std::string Repeat(std::string_view unit, size_t size = 255) {
  std::string text;
  while (text.size() + unit.size() <= size) text += unit;
  return text;
}

void FeedChunks(benchmark::State& state, const std::string& chunk) {
  const ScratchDrive drive("vuriduz-bench-");
  ProgramRig rig(drive);
  vuriduz::AnsiTerminal terminal(rig.machine);
  rig.machine.GetConsole().Initialise();
  terminal.InitTerminal();
  const vuriduz::BoundedString<255> text(chunk);
  for (auto _ : state) {
    terminal.FeedText(text);
    // Stay on the first screen: the cursor would otherwise run round the 64 KiB.
    if (terminal.CursorY > 200) terminal.SetCursor(1, 1);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.Length()));
}

void BM_TerminalPlainText(benchmark::State& state) {
  FeedChunks(state, Repeat("\xb0\xb1\xb2\xdb block art and words "));
}
BENCHMARK(BM_TerminalPlainText);

void BM_TerminalDenseEscapes(benchmark::State& state) {
  FeedChunks(state, Repeat("\x1b[1;33;44m\xdc\x1b[0;31m\xdf\x1b[2C\x1b[D\x1b[s\x1b[u\x1b[A\x1b[B"));
}
BENCHMARK(BM_TerminalDenseEscapes);

void BM_LoaderFullPicture(benchmark::State& state) {
  const ScratchDrive drive("vuriduz-bench-");
  std::string picture;
  for (int row = 0; row < 255; ++row) {
    picture += "\x1b[" + std::to_string(30 + row % 8) + ";" + std::to_string(40 + row % 7) + "m";
    for (int i = 0; i < 6; ++i) picture += "\xdb\xdb\xb2\xb2\xb1\xb1\xb0\xb0 ";
    picture += "\x1b[1mrow " + std::to_string(row) + "\x1b[0m\r\n";
  }
  picture +=
      "\x1a"
      "SAUCE00";
  drive.Write("PIC.ANS", picture);
  ProgramRig rig(drive);
  vuriduz::AnsiTerminal terminal(rig.machine);
  vuriduz::SmoothScroller scroller(rig.machine, terminal);
  vuriduz::AnsiViewer viewer(rig.machine, terminal, scroller);
  rig.machine.GetConsole().Initialise();
  terminal.InitTerminal();
  const vuriduz::BoundedString<255> name("PIC.ANS");
  for (auto _ : state) {
    viewer.LoadFile(name);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * picture.size()));
  state.counters["rows"] = terminal.RowsUsed;
}
BENCHMARK(BM_LoaderFullPicture)->Unit(benchmark::kMicrosecond);

// A live clock whose input poll costs what a terminal's does (a poll() on a descriptor
// that has nothing to read), so the loader's safe points are measured at their live cost.
class LiveLikeFrontend final : public pc::Frontend {
 public:
  LiveLikeFrontend() {
    if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~LiveLikeFrontend() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  bool LiveClock() const override { return true; }
  pc::TimeNs HostNow() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                start_)
        .count();
  }
  void PollInput(pc::TimeNs /*now*/, pc::Keyboard& /*keyboard*/) override {
    pollfd fd{fds_[0], POLLIN, 0};
    ::poll(&fd, 1, 0);
  }

 private:
  int fds_[2];
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// A megabyte that never reaches the row limit, so the loader reads all of it: form feeds
// (arg 0: the read path alone, every byte dropped) or one endless parameter run of a
// control sequence (arg 1: through the terminal's parser). Arg 1 of the pair: a live
// clock instead of the virtual one.
void BM_LoaderMegabyte(benchmark::State& state) {
  const ScratchDrive drive("vuriduz-bench-");
  constexpr size_t kSize = 1 << 20;
  const std::string picture =
      state.range(0) == 0 ? std::string(kSize, '\x0c') : "\x1b[" + std::string(kSize - 2, '7');
  drive.Write("BIG.ANS", picture);
  {
    host::HeadlessFrontend virtual_clock;
    LiveLikeFrontend live_clock;
    pc::Frontend& frontend =
        state.range(1) == 0 ? static_cast<pc::Frontend&>(virtual_clock) : live_clock;
    // ProgramRig's front-end is the headless one: the live clock needs its own machine.
    pc::EmulatedMachine machine(frontend, pc::MachineConfig{.Root = drive.Root()});
    vuriduz::AnsiTerminal terminal(machine);
    vuriduz::SmoothScroller scroller(machine, terminal);
    vuriduz::AnsiViewer viewer(machine, terminal, scroller);
    machine.GetConsole().Initialise();
    terminal.InitTerminal();
    const vuriduz::BoundedString<255> name("BIG.ANS");
    for (auto _ : state) {
      viewer.LoadFile(name);
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * picture.size()));
  }
}
BENCHMARK(BM_LoaderMegabyte)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"escapes", "live"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
