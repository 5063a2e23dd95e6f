#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "headless/headless_run.h"
#include "host/monitor.h"
#include "host/png_image.h"
#include "host/screen_text.h"
#include "host/screenshot.h"
#include "pc/vga_display.h"
#include "shell/program.h"
#include "tests/support/scratch_drive.h"

namespace {

// A busy screen: every character and attribute, blinking cells and a cursor.
std::vector<uint8_t> BusyMemory() {
  std::vector<uint8_t> memory(0x10000);
  uint32_t x = 12345;
  for (auto& b : memory) {
    x = x * 1103515245 + 12345;
    b = static_cast<uint8_t>(x >> 16);
  }
  return memory;
}

// Arguments: preset row scan, blinking (1) or iCE (0), dots a character.
void BM_RenderFrame(benchmark::State& state) {
  const std::vector<uint8_t> memory = BusyMemory();
  std::vector<uint32_t> pixels(pc::kDisplayWidth * pc::kDisplayHeight);
  pc::DisplayState s;
  s.Memory = memory.data();
  s.StartAddress = 0x7FF0;  // across the wrap
  s.PresetRowScan = static_cast<uint8_t>(state.range(0));
  s.CursorAddress = 0x7FF0 + 80 * 12 + 40;
  s.BlinkEnabled = state.range(1) != 0;
  s.CharacterWidth = static_cast<uint8_t>(state.range(2));
  for (auto _ : state) {
    RenderFrame(s, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
    ++s.Frame;
  }
  state.SetItemsProcessed(state.iterations() * DisplayWidth(s) * pc::kDisplayHeight);
}
BENCHMARK(BM_RenderFrame)
    ->Args({0, 1, 9})
    ->Args({7, 1, 9})
    ->Args({0, 0, 9})
    ->Args({0, 1, 8})
    ->Args({7, 0, 8})
    ->Unit(benchmark::kMicrosecond);

void BM_ScreenText(benchmark::State& state) {
  const std::vector<uint8_t> memory = BusyMemory();
  pc::DisplayState s;
  s.Memory = memory.data();
  for (auto _ : state) benchmark::DoNotOptimize(host::ScreenText(s));
}
BENCHMARK(BM_ScreenText)->Unit(benchmark::kMicrosecond);

// A rendered frame as the monitor shows it: argument 0 the aspect, 1-2 the box.
void BM_ShowOnMonitor(benchmark::State& state) {
  const std::vector<uint8_t> memory = BusyMemory();
  std::vector<uint32_t> frame(pc::kDisplayWidth * pc::kDisplayHeight);
  pc::DisplayState s;
  s.Memory = memory.data();
  RenderFrame(s, frame.data());
  const auto aspect = static_cast<host::Aspect>(state.range(0));
  const int width = static_cast<int>(state.range(1)), height = static_cast<int>(state.range(2));
  for (auto _ : state) {
    benchmark::DoNotOptimize(host::ShowOnMonitor(frame.data(), pc::kDisplayWidth,
                                                 pc::kDisplayHeight, pc::kDisplayWidth, aspect,
                                                 width, height));
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_ShowOnMonitor)
    ->Args({static_cast<int>(host::Aspect::kSquare), 1920, 1080})
    ->Args({static_cast<int>(host::Aspect::kFourThree), 720, 540})
    ->Args({static_cast<int>(host::Aspect::kFourThree), 1920, 1080})
    ->Args({static_cast<int>(host::Aspect::kStretch), 1920, 1080})
    ->Unit(benchmark::kMillisecond);

// A screenshot's encoding: the square frame (indexed) and its 4:3 picture (RGB).
void BM_EncodePng(benchmark::State& state) {
  const std::vector<uint8_t> memory = BusyMemory();
  std::vector<uint32_t> frame(pc::kDisplayWidth * pc::kDisplayHeight);
  pc::DisplayState s;
  s.Memory = memory.data();
  RenderFrame(s, frame.data());
  const auto aspect = static_cast<host::Aspect>(state.range(0));
  const host::MonitorImage image =
      host::ShowOnMonitor(frame.data(), pc::kDisplayWidth, pc::kDisplayHeight, pc::kDisplayWidth,
                          aspect, pc::kDisplayWidth, aspect == host::Aspect::kSquare ? 400 : 540);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        host::EncodePng(image.Pixels.data(), image.Width, image.Height, image.Width, nullptr));
  }
}
BENCHMARK(BM_EncodePng)
    ->Arg(static_cast<int>(host::Aspect::kSquare))
    ->Arg(static_cast<int>(host::Aspect::kFourThree))
    ->Unit(benchmark::kMillisecond);

// Video memory of a real picture viewed: HARBOUR.ANS from the tree's art, by a headless
// run's --dump of a frame once it is shown.
std::vector<uint8_t> PictureMemory() {
  const vuriduz::testing::ScratchDrive drive("vuriduz-bench-");
  host::HeadlessOptions options;
  options.Root = VURIDUZ_SOURCE_DIR "/art";
  options.Cwd = options.Root;
  options.Arguments = {"HARBOUR.ANS"};
  options.Dumps.push_back({60, drive.Path("memory")});
  host::ParseKeyScript("wait:80 esc", options.Keys, nullptr);
  std::ostringstream out, errors;
  host::RunHeadless(options, vuriduz::RunProgram, out, errors);
  const std::string bytes = drive.Read("memory");
  std::vector<uint8_t> memory(bytes.begin(), bytes.end());
  memory.resize(0x10000);
  return memory;
}

// One screen to PNG as screenshots and --image write it: argument 0 the picture (0 the
// busy screen, 1 a real one), 1 the path (0 the RGB frame searched for its palette, as
// before; 1 the rasteriser's indices straight into the rows).
void BM_ScreenToPng(benchmark::State& state) {
  const std::vector<uint8_t> memory = state.range(0) ? PictureMemory() : BusyMemory();
  pc::DisplayState s;
  s.Memory = memory.data();
  size_t bytes = 0;
  for (auto _ : state) {
    if (state.range(1) == 0) {
      std::vector<uint32_t> frame(pc::kDisplayWidth * pc::kDisplayHeight);
      pc::RenderFrame(s, frame.data());
      bytes = host::EncodePng(frame.data(), pc::kDisplayWidth, pc::kDisplayHeight,
                              pc::kDisplayWidth, nullptr)
                  .size();
    } else {
      bytes = host::MonitorPng(s, host::Aspect::kSquare, pc::kDisplayWidth, pc::kDisplayHeight,
                               false, nullptr)
                  .size();
    }
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ScreenToPng)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// The indexed rows alone at libpng's two settings: argument 0 the picture as above, 1
// libpng's default deflate (0) or its fast one (1: zlib level 3).
void BM_IndexedPngLevel(benchmark::State& state) {
  const std::vector<uint8_t> memory = state.range(0) ? PictureMemory() : BusyMemory();
  pc::DisplayState s;
  s.Memory = memory.data();
  std::vector<uint8_t> indices(pc::kDisplayWidth * pc::kDisplayHeight);
  pc::RenderFrameIndices(s, indices.data());
  uint32_t palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = pc::PaletteRgb(i);
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = host::EncodeIndexedPng(indices.data(), pc::kDisplayWidth, pc::kDisplayHeight,
                                   pc::kDisplayWidth, palette, 16, state.range(1) != 0, nullptr)
                .size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_IndexedPngLevel)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
