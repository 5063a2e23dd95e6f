// Packs made to hurt, each viewed by a whole vuriduz-headless process: its wall time and
// its peak resident memory (the child's getrusage), against what they must stay within
// (5 s, 300 MB); and a ZIP of 10,000 members against the same files unpacked, paired.
//   - three layers of tar.gz, 250 MiB of zeros in each before the next layer;
//   - the same in tar.xz, each layer's dictionary declared at 768 MiB;
//   - 300 members of 20 MiB each (zeros, then a piece with its SAUCE record), browsed
//     with ten Page Downs, so that every member shown is probed for its record.
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/pc/xz_dictionary.h"
#include "tests/support/scratch_drive.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kZeros = int64_t{250} << 20;

// A piece with a SAUCE record, as the browser probes it.
std::string Piece(int i) {
  std::string out = "\x1b[0;1;3" + std::to_string(1 + i % 7) + "mpiece " + std::to_string(i);
  out += "\r\n\x1a";
  std::string record(128, ' ');
  record.replace(0, 7, "SAUCE00");
  record.replace(7, 5, "Piece");
  return out + record;
}

la_ssize_t Append(struct archive*, void* out, const void* data, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

// A tar (format "ustar", filter "gzip" or "xz") or ZIP ("zip", "") of members, each of
// `zeros` zero bytes before its `tail`.
struct Item {
  std::string Name;
  int64_t Zeros;
  std::string Tail;
};
std::string Write(const char* format, const char* filter, const std::vector<Item>& items) {
  std::string out;
  struct archive* w = archive_write_new();
  archive_write_set_format_by_name(w, format);
  if (*filter != '\0') {
    archive_write_add_filter_by_name(w, filter);
    // gzip at its best, whose zeros inflate slowest; xz fast to make (its dictionary is
    // what is hostile, and is refused before any of it is read).
    archive_write_set_filter_option(w, filter, "compression-level",
                                    std::string_view(filter) == "gzip" ? "9" : "1");
  }
  archive_write_set_bytes_in_last_block(w, 1);
  archive_write_open2(w, &out, nullptr, &Append, nullptr, nullptr);
  const std::string block(1 << 20, '\0');
  for (const Item& item : items) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_copy_pathname(e, item.Name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, item.Zeros + static_cast<la_int64_t>(item.Tail.size()));
    archive_write_header(w, e);
    for (int64_t left = item.Zeros; left > 0;) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(left, block.size()));
      archive_write_data(w, block.data(), n);
      left -= static_cast<int64_t>(n);
    }
    archive_write_data(w, item.Tail.data(), item.Tail.size());
    archive_entry_free(e);
  }
  archive_write_close(w);
  archive_write_free(w);
  return out;
}

// Three layers, the innermost holding the piece.
std::string Nested(const char* filter, const char* extension, bool huge_dictionary) {
  const auto layer = [&](std::string bytes) {
    return huge_dictionary ? pc::test::WithXzDictionary(std::move(bytes), 37) : bytes;
  };
  std::string pack =
      layer(Write("ustar", filter, {{"ZEROS.BIN", kZeros, ""}, {"PIECE.ANS", 0, Piece(1)}}));
  for (const char* name : {"L3", "L2"}) {
    pack = layer(Write("ustar", filter,
                       {{"ZEROS.BIN", kZeros, ""}, {std::string(name) + extension, 0, pack}}));
  }
  return pack;
}

struct Run {
  double Seconds = 0;
  double PeakMb = 0;
  int Status = -1;
};

// vuriduz-headless with `arguments`, from start to exit.
Run Headless(const fs::path& root, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {VURIDUZ_HEADLESS, "--root", root.string(), "--cwd",
                                    root.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Run run;
  int status = 0;
  struct rusage usage {};
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return run;
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.PeakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Made once: the packs are large to make (a few seconds), small on disk.
class Hostile {
 public:
  Hostile() : drive_("vuriduz-hostile-") {
    drive_.Write("NESTED.TGZ", Nested("gzip", ".TGZ", false));
    drive_.Write("NESTED.TXZ", Nested("xz", ".TXZ", true));
    std::vector<Item> big;
    for (int i = 0; i < 300; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "M%03d.ANS", i);
      big.push_back({name, int64_t{20} << 20, Piece(i)});
    }
    drive_.Write("BIG.ZIP", Write("zip", "", big));
    std::vector<Item> many;
    for (int i = 0; i < 10000; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "P%05d.ANS", i);
      many.push_back({name, 0, Piece(i)});
      drive_.Write(std::string("MANY/") + name, Piece(i));
    }
    drive_.Write("MANY.ZIP", Write("zip", "", many));
  }
  static const Hostile& Get() {
    static const Hostile hostile;
    return hostile;
  }
  const fs::path& Root() const { return drive_.Root(); }

 private:
  vuriduz::testing::ScratchDrive drive_;
};

void Measure(benchmark::State& state, const std::vector<std::string>& arguments) {
  const Hostile& hostile = Hostile::Get();
  double peak = 0;
  for (auto _ : state) {
    const Run run = Headless(hostile.Root(), arguments);
    if (run.Status < 0 || run.Status == 127) state.SkipWithError("the run did not end by itself");
    state.counters["exit"] = run.Status;
    state.SetIterationTime(run.Seconds);
    peak = std::max(peak, run.PeakMb);
  }
  state.counters["peak_MB"] = peak;
}

void HostilePack(benchmark::State& state, std::vector<std::string> arguments) {
  Measure(state, arguments);
}
BENCHMARK_CAPTURE(HostilePack, NestedTarGzByPath,
                  {"--keys", "wait:30 esc", "--", "NESTED.TGZ/L2.TGZ/L3.TGZ/PIECE.ANS"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostilePack, NestedTarXzByPath,
                  {"--keys", "wait:30 esc", "--", "NESTED.TXZ/L2.TXZ/L3.TXZ/PIECE.ANS"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostilePack, NestedTarGzByKeys,
                  {"--keys", "wait:20 down enter wait:20 down enter wait:20 down enter wait:20 esc",
                   "--", "NESTED.TGZ"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostilePack, TwentyMegabyteMembersTenPageDowns,
                  {"--keys",
                   "wait:10 pgdn pgdn pgdn pgdn pgdn pgdn pgdn pgdn pgdn pgdn wait:10 esc", "--",
                   "BIG.ZIP"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Paired: the same 10,000 files listed (the browser's first screen) and one viewed.
BENCHMARK_CAPTURE(HostilePack, TenThousandListedPack, {"--keys", "wait:5 esc", "--", "MANY.ZIP"})
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostilePack, TenThousandListedUnpacked, {"--keys", "wait:5 esc", "--", "MANY/"})
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostilePack, TenThousandOneViewedPack,
                  {"--keys", "wait:5 esc", "--", "MANY.ZIP/P05000.ANS"})
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostilePack, TenThousandOneViewedUnpacked,
                  {"--keys", "wait:5 esc", "--", "MANY/P05000.ANS"})
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

}  // namespace
