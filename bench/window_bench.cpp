// The window as a user's machine runs it: CPU while a picture sits still (the cursor
// blinking, and a row of blinking cells besides) and while it scrolls every frame, and
// how evenly frames reach the screen. Needs a display; the chip plays (as it does for
// the music) where a sound device opens, SDL_AUDIODRIVER=dummy where there is none:
//   xvfb-run -a build/release/bench/vuriduz_bench --benchmark_filter=Window
#if VURIDUZ_HAVE_SDL
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/sdl_audio.h"
#include "emulated_machine.h"
#include "sdl/sdl_frontend.h"

namespace {

constexpr double kSeconds = 10;

// The SDL front-end, noting when each frame reaches it.
class TimedWindow : public host::SdlFrontend {
 public:
  void FrameBegins(int64_t frame, const pc::DisplayState& display) override {
    times.push_back(HostNow());
    SdlFrontend::FrameBegins(frame, display);
  }
  std::vector<pc::TimeNs> times;
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

enum class Scene { kStill, kBlinking, kScrolling };

// Runs for kSeconds with the picture still, or moved one scan line every frame the way
// the scroller moves it (retrace polls, start address and preset row scan).
void RunWindow(benchmark::State& state, Scene scene) {
  const bool scrolling = scene == Scene::kScrolling;
  if (!host::SdlFrontend::DisplayAvailable()) {
    state.SkipWithError("no display (run under xvfb-run)");
    return;
  }
  TimedWindow window;
  if (!window.Enter()) {
    state.SkipWithError("no window");
    return;
  }
  // The sound device as vuriduz opens it: the window's cost with the chip playing.
  host::SdlAudio audio;
  pc::MachineConfig config;
  config.Opl2Present = audio.Open();
  if (config.Opl2Present) window.SetSound(&audio);
  pc::EmulatedMachine machine(window, config);
  uint8_t* memory = machine.VideoMemory();
  for (int i = 0; i < 160 * 60; i += 2) {
    memory[i] = static_cast<uint8_t>(0xB0 + (i / 2) % 3);
    memory[i + 1] = static_cast<uint8_t>((i / 160) % 0x7F);
  }
  // Attribute bit 7 on a row: its cells blink, every 16 frames.
  if (scene == Scene::kBlinking) {
    for (int i = 5 * 160 + 1; i < 6 * 160; i += 2) memory[i] |= 0x80;
  }
  for (auto _ : state) {
    const double cpu_start = CpuSeconds();
    const pc::TimeNs start = window.HostNow();
    const size_t first_frame = window.times.size();
    const uint64_t first_present = window.FramesPresented();
    const pc::TimeNs end = start + static_cast<pc::TimeNs>(kSeconds * 1e9);
    for (int line = 0; window.HostNow() < end; ++line) {
      if (!scrolling) {
        machine.WaitUntil(end);
        break;
      }
      const int p = line % (35 * 16);
      const auto cell = static_cast<uint16_t>(p / 16 * 80);
      machine.Out16(0x3D4, static_cast<uint16_t>((cell & 0xFF00) | 0x0C));
      machine.Out16(0x3D4, static_cast<uint16_t>(cell << 8 | 0x0D));
      while (!(machine.In8(0x3DA) & 8)) {
      }
      machine.Out16(0x3D4, static_cast<uint16_t>((p % 16) << 8 | 0x08));
      while (machine.In8(0x3DA) & 8) {
      }
    }
    const double wall = static_cast<double>(window.HostNow() - start) / 1e9;
    state.counters["cpu_percent"] = 100 * (CpuSeconds() - cpu_start) / wall;
    state.counters["presents_per_s"] =
        static_cast<double>(window.FramesPresented() - first_present) / wall;
    const double nominal_ms = 1e3 / 70.086;
    size_t steady = 0, intervals = 0;
    double worst_ms = 0;
    for (size_t i = first_frame + 1; i < window.times.size(); ++i, ++intervals) {
      const double off =
          std::fabs(static_cast<double>(window.times[i] - window.times[i - 1]) / 1e6 - nominal_ms);
      if (off <= 1.0) ++steady;
      worst_ms = std::max(worst_ms, off);
    }
    state.counters["frames_within_1ms_percent"] =
        intervals == 0 ? 0 : 100.0 * static_cast<double>(steady) / static_cast<double>(intervals);
    state.counters["worst_interval_error_ms"] = worst_ms;
  }
  window.Leave();
}

void BM_WindowStill(benchmark::State& state) {
  RunWindow(state, Scene::kStill);
}
void BM_WindowStillBlinking(benchmark::State& state) {
  RunWindow(state, Scene::kBlinking);
}
void BM_WindowScrolling(benchmark::State& state) {
  RunWindow(state, Scene::kScrolling);
}
BENCHMARK(BM_WindowStill)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_WindowStillBlinking)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_WindowScrolling)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
#endif
