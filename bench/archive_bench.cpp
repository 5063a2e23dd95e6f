// An art pack read in place against the same files unpacked: listing it, probing eight
// pieces for their SAUCE record (the last 128 bytes), viewing a 100 KB piece, and telling
// archives from pictures across a directory; by the reader alone, and as the program does
// it through the DOS view (the browser's scan and probe, the loader's text reads).
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "browser/catalogue.h"
#include "browser/sauce_probe.h"
#include "emulated_machine.h"
#include "headless/headless_frontend.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPieces = 300;
constexpr size_t kViewed = 100000;

// A piece of ANSI art's shape: colour escapes, block characters, CR LF, a SAUCE record.
std::string Piece(uint32_t seed, size_t size) {
  std::string out;
  while (out.size() + 128 < size) {
    seed = seed * 1103515245u + 12345u;
    out += "\x1b[";
    out += std::to_string(30 + (seed >> 16) % 8);
    out += 'm';
    out.append(1 + (seed >> 8) % 12, "\xdb\xdc\xdf\xb0\xb1\xb2 .:"[(seed >> 20) % 9]);
    if ((seed >> 4) % 9 == 0) out += "\r\n";
  }
  out.resize(size - 128, ' ');
  std::string record(128, ' ');
  record.replace(0, 7, "SAUCE00");
  record.replace(7, 5, "Piece");
  return out + record;
}

std::string PieceName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "P%03d.ANS", i);
  return name;
}

la_ssize_t Append(struct archive*, void* out, const void* data, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

// One pack and the same files unpacked, made once for all the benchmarks.
class Pack {
 public:
  Pack() {
    std::string pattern = (fs::temp_directory_path() / "vuriduz-pack-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    fs::create_directory(Unpacked());
    std::string zip;
    struct archive* w = archive_write_new();
    archive_write_set_format_zip(w);
    archive_write_set_bytes_in_last_block(w, 1);
    archive_write_open2(w, &zip, nullptr, &Append, nullptr, nullptr);
    for (int i = 0; i <= kPieces; ++i) {
      // Pieces of 2 to 14 KB, and one more of 100 KB to view.
      const std::string name = i == kPieces ? "BIG.ANS" : PieceName(i);
      const std::string bytes = Piece(i, i == kPieces ? kViewed : 2000 + (i * 4111) % 12000);
      std::ofstream(Unpacked() / name, std::ios::binary) << bytes;
      struct archive_entry* e = archive_entry_new();
      archive_entry_copy_pathname(e, name.c_str());
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, 0644);
      archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
      archive_write_header(w, e);
      archive_write_data(w, bytes.data(), bytes.size());
      archive_entry_free(e);
    }
    archive_write_close(w);
    archive_write_free(w);
    std::ofstream(Zip(), std::ios::binary) << zip;
  }
  ~Pack() {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }
  Pack(const Pack&) = delete;
  Pack& operator=(const Pack&) = delete;

  static const Pack& Get() {
    static const Pack pack;
    return pack;
  }
  bool Ready() const { return !root_.empty(); }
  fs::path Root() const { return root_; }
  fs::path Zip() const { return root_ / "PACK.ZIP"; }
  fs::path Unpacked() const { return root_ / "PACK"; }

 private:
  fs::path root_;
};

// The eight pieces a browser window probes first.
constexpr int kProbed[8] = {0, 1, 2, 3, 4, 5, 6, 7};

uint32_t EntryNamed(const pc::ArchiveReader& r, const std::string& name) {
  for (uint32_t e : r.Children(pc::ArchiveReader::kRoot)) {
    if (r.Entries()[e].Name == name) return e;
  }
  return UINT32_MAX;
}

void BM_PackList(benchmark::State& state) {
  const Pack& pack = Pack::Get();
  for (auto _ : state) {
    auto r = pc::ArchiveReader::OpenFile(pack.Zip(), nullptr);
    if (!r) state.SkipWithError("no listing");
    benchmark::DoNotOptimize(r->Entries().size());
  }
}
BENCHMARK(BM_PackList)->Unit(benchmark::kMicrosecond);

// The largest listing a pack is expected to need: 10,000 small members in ten directories.
void BM_PackList10000(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "vuriduz-pack-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no scratch directory");
    return;
  }
  const fs::path zipPath = fs::path(pattern) / "MANY.ZIP";
  std::string zip;
  struct archive* w = archive_write_new();
  archive_write_set_format_zip(w);
  archive_write_set_bytes_in_last_block(w, 1);
  archive_write_open2(w, &zip, nullptr, &Append, nullptr, nullptr);
  for (int i = 0; i < 10000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "D%d/P%05d.ANS", i % 10, i);
    const std::string bytes = Piece(i, 300);
    struct archive_entry* e = archive_entry_new();
    archive_entry_copy_pathname(e, name);
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
    archive_write_header(w, e);
    archive_write_data(w, bytes.data(), bytes.size());
    archive_entry_free(e);
  }
  archive_write_close(w);
  archive_write_free(w);
  std::ofstream(zipPath, std::ios::binary) << zip;
  for (auto _ : state) {
    auto r = pc::ArchiveReader::OpenFile(zipPath, nullptr);
    if (!r || r->Entries().size() != 10011) state.SkipWithError("no listing");
  }
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
}
BENCHMARK(BM_PackList10000)->Unit(benchmark::kMillisecond);

void BM_UnpackedList(benchmark::State& state) {
  const Pack& pack = Pack::Get();
  for (auto _ : state) {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(pack.Unpacked())) {
      count += entry.is_regular_file() ? entry.file_size() != 0 : 0;
    }
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_UnpackedList)->Unit(benchmark::kMicrosecond);

// Listing, then the SAUCE probe of eight pieces: each decompressed whole, its tail read.
void BM_PackListAndProbe8(benchmark::State& state) {
  const Pack& pack = Pack::Get();
  auto budget = std::make_shared<pc::ArchiveBudget>();
  char sauce[128];
  for (auto _ : state) {
    auto r = pc::ArchiveReader::OpenFile(pack.Zip(), budget);
    for (int i : kProbed) {
      const pc::ArchiveBytes bytes = r->ReadMember(EntryNamed(*r, PieceName(i)));
      if (!bytes) state.SkipWithError("no member");
      std::memcpy(sauce, bytes->Bytes().data() + bytes->Size() - sizeof sauce, sizeof sauce);
      benchmark::DoNotOptimize(sauce);
    }
  }
}
BENCHMARK(BM_PackListAndProbe8)->Unit(benchmark::kMicrosecond);

void BM_UnpackedListAndProbe8(benchmark::State& state) {
  const Pack& pack = Pack::Get();
  char sauce[128];
  for (auto _ : state) {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(pack.Unpacked())) {
      count += entry.is_regular_file() ? entry.file_size() != 0 : 0;
    }
    benchmark::DoNotOptimize(count);
    for (int i : kProbed) {
      const int fd = ::open((pack.Unpacked() / PieceName(i)).c_str(), O_RDONLY);
      ::lseek(fd, -static_cast<off_t>(sizeof sauce), SEEK_END);
      if (::read(fd, sauce, sizeof sauce) != sizeof sauce) state.SkipWithError("short read");
      ::close(fd);
      benchmark::DoNotOptimize(sauce);
    }
  }
}
BENCHMARK(BM_UnpackedListAndProbe8)->Unit(benchmark::kMicrosecond);

// Viewing the 100 KB piece of a pack already listed, from a cold start (no cursor kept).
void BM_PackView100K(benchmark::State& state) {
  const Pack& pack = Pack::Get();
  auto r = pc::ArchiveReader::OpenFile(pack.Zip(), nullptr);
  const uint32_t big = EntryNamed(*r, "BIG.ANS");
  for (auto _ : state) {
    r->Rest();
    const pc::ArchiveBytes bytes = r->ReadMember(big);
    if (!bytes || bytes->Size() != kViewed) {
      state.SkipWithError(("no member: " + std::to_string(big) + " " +
                           std::to_string(bytes ? bytes->Size() : 0) + " " + r->LastError())
                              .c_str());
      break;
    }
    benchmark::DoNotOptimize(bytes->Bytes().data());
  }
  state.SetBytesProcessed(state.iterations() * kViewed);
}
BENCHMARK(BM_PackView100K)->Unit(benchmark::kMicrosecond);

void BM_UnpackedView100K(benchmark::State& state) {
  const Pack& pack = Pack::Get();
  std::vector<char> buffer(kViewed);
  for (auto _ : state) {
    const int fd = ::open((pack.Unpacked() / "BIG.ANS").c_str(), O_RDONLY);
    if (::read(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(kViewed)) {
      state.SkipWithError("short read");
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * kViewed);
}
BENCHMARK(BM_UnpackedView100K)->Unit(benchmark::kMicrosecond);

// What telling archives from pictures adds to listing a directory: every file is checked.
void BM_IdentifyUnpacked300(benchmark::State& state) {
  const Pack& pack = Pack::Get();
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(pack.Unpacked())) files.push_back(entry.path());
  for (auto _ : state) {
    int archives = 0;
    for (const fs::path& file : files) archives += pc::IsArchiveFile(file);
    if (archives != 0) state.SkipWithError("a picture taken for an archive");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}
BENCHMARK(BM_IdentifyUnpacked300)->Unit(benchmark::kMicrosecond);

void BM_IdentifyPack(benchmark::State& state) {
  const Pack& pack = Pack::Get();
  for (auto _ : state) {
    if (!pc::IsArchiveFile(pack.Zip())) state.SkipWithError("the pack not taken for one");
  }
}
BENCHMARK(BM_IdentifyPack)->Unit(benchmark::kMicrosecond);

// --- Through the DOS view ------------------------------------------------------------------

// A machine on the pack's directory, made anew for each iteration with the clock stopped,
// so that what is measured is a first visit: nothing listed or decompressed before.
class FreshMachine {
 public:
  explicit FreshMachine(const fs::path& root) { Make(root); }
  void Make(const fs::path& root) {
    machine_.reset();
    machine_ = std::make_unique<pc::EmulatedMachine>(frontend_, pc::MachineConfig{.Root = root});
  }
  pc::EmulatedMachine& operator*() { return *machine_; }
  pc::EmulatedMachine* operator->() { return machine_.get(); }

 private:
  host::HeadlessFrontend frontend_;
  std::unique_ptr<pc::EmulatedMachine> machine_;
};

// What the browser does on entering a directory: the change into it, the scan (its two
// searches), and the SAUCE probe of the eight files a window shows first.
void EnterAndProbe8(pc::EmulatedMachine& machine, const std::string& directory,
                    benchmark::State& state) {
  vuriduz::ListingSettings settings;
  settings.StartDirectory = "C:\\";
  settings.FileMask = "*.*";
  vuriduz::Catalogue catalogue(machine, settings);
  vuriduz::SauceProbe probe(machine);
  machine.GetDos().ChDir("C:\\" + directory);
  catalogue.ScanDirectory();
  int probed = 0;
  for (int i = 0; i < catalogue.EntryCount && probed < 8; ++i) {
    if (catalogue.Entries[i].Kind != vuriduz::EntryKind::PlainFile) continue;
    probe.ProbeSauce(catalogue.Entries[i]);
    probed += catalogue.Entries[i].Kind == vuriduz::EntryKind::SauceFile;
  }
  if (probed != 8) state.SkipWithError("the probes found no SAUCE records");
}

void DosListAndProbe8(benchmark::State& state, const std::string& directory) {
  const Pack& pack = Pack::Get();
  FreshMachine machine(pack.Root());
  for (auto _ : state) {
    state.PauseTiming();
    machine.Make(pack.Root());
    state.ResumeTiming();
    EnterAndProbe8(*machine, directory, state);
  }
}
BENCHMARK_CAPTURE(DosListAndProbe8, Pack, std::string("PACK.ZIP"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DosListAndProbe8, Unpacked, std::string("PACK"))->Unit(benchmark::kMicrosecond);

// The same, back in a directory seen before: listings and the pack's reader are kept, the
// probed members are decompressed again (each is let go when its probe closes it).
void DosListAndProbe8Again(benchmark::State& state, const std::string& directory) {
  const Pack& pack = Pack::Get();
  FreshMachine machine(pack.Root());
  EnterAndProbe8(*machine, directory, state);
  for (auto _ : state) EnterAndProbe8(*machine, directory, state);
}
BENCHMARK_CAPTURE(DosListAndProbe8Again, Pack, std::string("PACK.ZIP"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DosListAndProbe8Again, Unpacked, std::string("PACK"))
    ->Unit(benchmark::kMicrosecond);

// The loader's read of the 100 KB piece: open, text reads to the end, close.
void DosView100K(benchmark::State& state, const std::string& path) {
  const Pack& pack = Pack::Get();
  FreshMachine machine(pack.Root());
  pc::Dos& dos = machine->GetDos();
  size_t bytes = 0;
  for (auto _ : state) {
    pc::TextFile file;
    dos.Reset(file, path);
    bytes = 0;
    while (dos.Read(file) != 0x1A) ++bytes;
    dos.Close(file);
    machine->GetRuntime().TakeIoError();
  }
  if (bytes != kViewed) {
    state.SkipWithError(("read " + std::to_string(bytes)).c_str());
  }
  state.SetBytesProcessed(state.iterations() * kViewed);
}
BENCHMARK_CAPTURE(DosView100K, Pack, std::string("PACK.ZIP\\BIG.ANS"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DosView100K, Unpacked, std::string("PACK\\BIG.ANS"))
    ->Unit(benchmark::kMicrosecond);

// The browser's scan of a directory of 10,000 files on a first visit: every file is looked
// at once to tell archives from pictures (then remembered), which the later scans of
// BM_ScanDirectory no longer pay. Files of one byte, as there; and pieces of 4 KB.
void BM_FirstScan(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "vuriduz-scan-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no scratch directory");
    return;
  }
  const fs::path root = pattern;
  const std::string bytes =
      state.range(1) == 1 ? "x" : Piece(1, static_cast<size_t>(state.range(1)));
  for (int i = 0; i < state.range(0); ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%d.ANS", i);
    std::ofstream(root / name, std::ios::binary) << bytes;
  }
  FreshMachine machine(root);
  vuriduz::ListingSettings settings;
  settings.StartDirectory = "C:\\";
  for (auto _ : state) {
    state.PauseTiming();
    machine.Make(root);
    vuriduz::Catalogue catalogue(*machine, settings);
    state.ResumeTiming();
    catalogue.ScanDirectory();
    benchmark::DoNotOptimize(catalogue.EntryCount);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  std::error_code ignored;
  fs::remove_all(root, ignored);
}
BENCHMARK(BM_FirstScan)->Args({10000, 1})->Args({10000, 4096})->Unit(benchmark::kMillisecond);

// BM_ScanDirectory with its first scan left out of the timing: what every later visit
// costs once the directory's files are known.
void BM_ScanAgain(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "vuriduz-scan-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no scratch directory");
    return;
  }
  const fs::path root = pattern;
  for (int i = 0; i < state.range(0); ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%d.ANS", i);
    std::ofstream(root / name, std::ios::binary) << "x";
  }
  FreshMachine machine(root);
  vuriduz::ListingSettings settings;
  settings.StartDirectory = "C:\\";
  vuriduz::Catalogue catalogue(*machine, settings);
  catalogue.ScanDirectory();
  for (auto _ : state) {
    catalogue.ScanDirectory();
    benchmark::DoNotOptimize(catalogue.EntryCount);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  std::error_code ignored;
  fs::remove_all(root, ignored);
}
BENCHMARK(BM_ScanAgain)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
