// vuriduz-headless --thumbnail as a file manager runs it, short of the process: a
// 255-row picture with a SAUCE record, and the largest file taken made of colour
// changes that never end a row, which the loader reads to its end. A file manager
// gives a thumbnailer about a second.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "headless/thumbnail.h"
#include "shell/program.h"
#include "tests/support/scratch_drive.h"

namespace {

std::string TallPictureWithRecord() {
  std::ostringstream file;
  for (int row = 0; row < 300; ++row) {
    file << "\x1b[" << (30 + row % 8) << ";4" << (row % 8) << "m";
    for (int x = 0; x < 79; ++x) file << static_cast<char>(0xB0 + (x + row) % 3);
    file << "\r\n";
  }
  std::string record(128, '\0');
  record.replace(0, 7, "SAUCE00");
  record[94] = 1;
  record[95] = 1;
  record[105] = 0x0B;  // iCE, 8 dots, 4:3
  return file.str() + "\x1a" + record;
}

std::string EndlessColourChanges() {
  std::string file;
  while (file.size() + 4 <= static_cast<size_t>(host::kMaxThumbnailInput)) file += "\x1b[1m";
  return file;
}

void Thumbnail(benchmark::State& state, const std::string& bytes) {
  const vuriduz::testing::ScratchDrive drive("vuriduz-bench-");
  const host::ThumbnailJob job{256, drive.Write("a picture.ans", bytes).string(), ""};
  for (auto _ : state) {
    std::string error;
    const auto png = host::RenderThumbnail(job, {}, vuriduz::RunProgram, &error);
    if (png.empty()) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(png.data());
  }
}

void BM_ThumbnailOfA255RowPicture(benchmark::State& state) {
  Thumbnail(state, TallPictureWithRecord());
}
BENCHMARK(BM_ThumbnailOfA255RowPicture)->Unit(benchmark::kMillisecond);

void BM_ThumbnailOfTheLargestFileTaken(benchmark::State& state) {
  Thumbnail(state, EndlessColourChanges());
}
BENCHMARK(BM_ThumbnailOfTheLargestFileTaken)->Unit(benchmark::kMillisecond);

}  // namespace
