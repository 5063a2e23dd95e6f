// The browser's two costs: building the catalogue of a huge directory, and drawing the
// list with a probe on every line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "tests/support/program_rig.h"
#include "tests/support/scratch_drive.h"

namespace {

using vuriduz::testing::ProgramRig;
using vuriduz::testing::ScratchDrive;

// Files "P0.ANS" to "P<count-1>.ANS", all holding `bytes`.
void WriteNumbered(const ScratchDrive& drive, int count, const std::string& bytes) {
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%d.ANS", i);
    drive.Write(name, bytes);
  }
}

void BM_ScanDirectory(benchmark::State& state) {
  const ScratchDrive drive("vuriduz-bench-");
  WriteNumbered(drive, static_cast<int>(state.range(0)), "x");
  ProgramRig rig(drive);
  rig.StartUp();
  vuriduz::Catalogue catalogue(rig.machine, rig.program.Shell);
  for (auto _ : state) {
    catalogue.ScanDirectory();
    benchmark::DoNotOptimize(catalogue.EntryCount);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScanDirectory)->Arg(10000)->Unit(benchmark::kMillisecond);

// The two directory searches the scan makes, walked as far as it walks them, without the
// catalogue: the machine's share of BM_ScanDirectory.
void BM_ScanSearchesOnly(benchmark::State& state) {
  const ScratchDrive drive("vuriduz-bench-");
  WriteNumbered(drive, static_cast<int>(state.range(0)), "x");
  ProgramRig rig(drive);
  pc::Dos& dos = rig.machine.GetDos();
  pc::SearchRecord search;
  for (auto _ : state) {
    for (uint16_t status = dos.FindFirst("*.*", 0x10, search); status == 0;) {
      status = dos.FindNext(search);
    }
    uint16_t status = dos.FindFirst("*.*", 0x01, search);
    for (int n = 0; status == 0 && n < 225; ++n) status = dos.FindNext(search);
    benchmark::DoNotOptimize(search.Name);
  }
}
BENCHMARK(BM_ScanSearchesOnly)->Arg(10000)->Unit(benchmark::kMillisecond);

// Eight files in view, each probed afresh: what the first drawing of a directory costs.
void BM_DrawListWithProbes(benchmark::State& state) {
  const ScratchDrive drive("vuriduz-bench-");
  std::string record(128, ' ');
  record.replace(0, 7, "SAUCE00");
  record.replace(7, 9, "A picture");
  WriteNumbered(drive, 8, std::string(20000, 'x') + record);
  ProgramRig rig(drive);
  rig.StartUp();
  vuriduz::Catalogue catalogue(rig.machine, rig.program.Shell);
  vuriduz::SauceProbe probe(rig.machine);
  vuriduz::Browser browser(rig.machine, rig.program.Shell, catalogue, probe);
  catalogue.ScanDirectory();
  for (auto _ : state) {
    for (int i = 0; i < 8; ++i) {
      catalogue.Entries[i].Kind = vuriduz::EntryKind::PlainFile;
      catalogue.Entries[i].Probed = 0;
    }
    browser.ClampPosition();
    browser.DrawList();
    benchmark::DoNotOptimize(rig.machine.VideoMemory());
  }
  if (catalogue.Entries[0].Kind != vuriduz::EntryKind::SauceFile) state.SkipWithError("no probe");
}
BENCHMARK(BM_DrawListWithProbes)->Unit(benchmark::kMicrosecond);

// Redrawing a window whose files were all probed before.
void BM_DrawListProbed(benchmark::State& state) {
  const ScratchDrive drive("vuriduz-bench-");
  WriteNumbered(drive, 8, "x");
  ProgramRig rig(drive);
  rig.StartUp();
  vuriduz::Catalogue catalogue(rig.machine, rig.program.Shell);
  vuriduz::SauceProbe probe(rig.machine);
  vuriduz::Browser browser(rig.machine, rig.program.Shell, catalogue, probe);
  catalogue.ScanDirectory();
  for (auto _ : state) {
    browser.ClampPosition();
    browser.DrawList();
    benchmark::DoNotOptimize(rig.machine.VideoMemory());
  }
}
BENCHMARK(BM_DrawListProbed)->Unit(benchmark::kMicrosecond);

}  // namespace
