// vuriduz-gallery over a tree of real pieces: pictures a second, on one core and on all
// of them. The tree is art/ twenty times over in folders and once more in a ZIP, or the
// directory VURIDUZ_GALLERY_TREE names (a collection of your own). Every iteration is a
// first run: OUT is emptied before it.
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "gallery/gallery_options.h"
#include "gallery/gallery_run.h"
#include "tests/support/scratch_drive.h"

namespace {

namespace fs = std::filesystem;

const fs::path kArt = fs::path(VURIDUZ_SOURCE_DIR) / "art";

// art/'s pieces as one ZIP, through libarchive.
void WriteZip(const fs::path& zip) {
  struct archive* w = archive_write_new();
  archive_write_set_format_zip(w);
  archive_write_open_filename(w, zip.c_str());
  for (const auto& entry : fs::directory_iterator(kArt)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string data(std::istreambuf_iterator<char>(in), {});
    struct archive_entry* e = archive_entry_new();
    archive_entry_copy_pathname(e, entry.path().filename().c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    archive_write_header(w, e);
    archive_write_data(w, data.data(), data.size());
    archive_entry_free(e);
  }
  archive_write_close(w);
  archive_write_free(w);
}

void BM_GalleryFirstRun(benchmark::State& state) {
  const vuriduz::testing::ScratchDrive tree("vuriduz-gallery-tree-");
  const vuriduz::testing::ScratchDrive out("vuriduz-gallery-out-");
  fs::path src = tree.Root();
  if (const char* own = std::getenv("VURIDUZ_GALLERY_TREE")) {
    src = own;
  } else {
    for (int copy = 0; copy < 20; ++copy)
      fs::copy(kArt, tree.Path("copy" + std::to_string(copy)), fs::copy_options::recursive);
    WriteZip(tree.Path("ART.ZIP"));
  }
  host::gallery::GalleryOptions options;
  options.Source = src;
  options.Out = out.Root();
  options.Jobs = static_cast<int>(state.range(0));
  std::atomic<bool> stop{false};
  size_t pictures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    out.Remove("");
    state.ResumeTiming();
    std::ostringstream err;
    host::gallery::RunGallery(options, stop, err, false);
    state.PauseTiming();
    const std::string line = err.str();
    pictures = std::stoul(line.substr(line.find(": ") + 2));
    state.ResumeTiming();
  }
  state.counters["pictures"] = static_cast<double>(pictures);
  // A rate of the real time (UseRealTime): the threads' CPU time is not what a user waits.
  state.counters["pictures/s"] =
      benchmark::Counter(static_cast<double>(pictures) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GalleryFirstRun)
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
