// Recordings: seconds of encoding for each second of a viewing, per format — a tall
// picture scrolled a line and a page at a time while the carried music plays, 720 x 400
// at scale 1, as --video and Shift+F2 encode it on their thread (the frames already
// drawn), in wall-clock seconds: the encoders use threads of their own. Below 1 the
// encoder keeps up with the machine; a live recording needs that.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "headless/headless_run.h"
#include "record/video_encoder.h"
#include "shell/program.h"
#include "tests/host/video_read.h"
#include "tests/support/scratch_drive.h"

namespace {

namespace fs = std::filesystem;

constexpr double kViewingSeconds = 3;

// The viewing's pictures and sound, made once: the run recorded losslessly and read back.
const host::testing::DecodedVideo& Viewing() {
  static const host::testing::DecodedVideo video = [] {
    const vuriduz::testing::ScratchDrive drive("vuriduz-bench-record-");
    std::ifstream art(fs::path(VURIDUZ_SOURCE_DIR) / "art/LANDSCAP.ANS", std::ios::binary);
    std::stringstream bytes;
    bytes << art.rdbuf();
    drive.Write("LANDSCAP.ANS", bytes.str());
    host::HeadlessOptions options;
    std::string error;
    host::ParseHeadlessArgs({"--root", drive.Root().string(), "--cwd", drive.Root().string(),
                             "--limit", std::to_string(kViewingSeconds), "--keys",
                             "wait:20 down down down down wait:30 pgdn wait:30 down down down "
                             "wait:30 pgdn wait:30 pgup",
                             "--video", drive.Path("viewing.mkv").string(), "LANDSCAP.ANS"},
                            options, &error);
    std::ostringstream out, errors;
    host::RunHeadless(options, vuriduz::RunProgram, out, errors);
    return host::testing::ReadVideo(drive.Path("viewing.mkv"));
  }();
  return video;
}

void BM_EncodingSecondsPerSecondOfViewing(benchmark::State& state, host::VideoFormat format) {
  const host::testing::DecodedVideo& viewing = Viewing();
  if (viewing.Pictures.empty()) {
    state.SkipWithError("the viewing could not be recorded");
    return;
  }
  std::vector<int16_t> sound;
  for (const float s : viewing.Sound) sound.push_back(static_cast<int16_t>(std::lround(s * 32768)));
  const size_t per_frame = sound.size() / viewing.Pictures.size() + 1;
  const vuriduz::testing::ScratchDrive drive("vuriduz-bench-record-");
  const fs::path file = drive.Path(std::string("out.") + host::FormatEnding(format));
  const double seconds = static_cast<double>(viewing.Pictures.size()) / 70.086;
  for (auto _ : state) {
    std::string error;
    auto encoder = host::VideoEncoder::Open(
        file, {.Format = format, .Width = viewing.Width, .Height = viewing.Height}, &error);
    if (!encoder) {
      state.SkipWithError(error.c_str());
      return;
    }
    size_t given = 0;
    for (size_t i = 0; i < viewing.Pictures.size(); ++i) {
      encoder->AddFrame(static_cast<int64_t>(i), viewing.Pictures[i].Pixels.data());
      const size_t n = std::min(per_frame, sound.size() - given);
      encoder->AddSamples(sound.data() + given, n);
      given += n;
    }
    if (!encoder->Finish(&error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  state.counters["encoding_s_per_viewing_s"] =
      benchmark::Counter(seconds * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_viewing_s"] = static_cast<double>(fs::file_size(file)) / seconds;
}
BENCHMARK_CAPTURE(BM_EncodingSecondsPerSecondOfViewing, mkv, host::VideoFormat::kMkv)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EncodingSecondsPerSecondOfViewing, webm, host::VideoFormat::kWebm)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EncodingSecondsPerSecondOfViewing, mp4, host::VideoFormat::kMp4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EncodingSecondsPerSecondOfViewing, png, host::VideoFormat::kApng)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EncodingSecondsPerSecondOfViewing, gif, host::VideoFormat::kGif)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
