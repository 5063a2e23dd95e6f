// The player's life on the machine: chip detection, the timer hook and its pass-on
// pattern, StartMusic's checks, and the exit hook on every way out.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "music/music_player.h"
#include "tests/music/music_test_support.h"

namespace vuriduz {
namespace {

using test::ModuleBuilder;
using test::PlayerRig;
using test::RegisterWrite;

constexpr pc::TimeNs kMs = 1'000'000;
// One fast-rate period: 23861 PIT clocks.
constexpr pc::TimeNs kFastPeriod = 23861LL * pc::kNsPerSecond / pc::kPitHz;

std::vector<RegisterWrite> Concat(std::vector<RegisterWrite> a,
                                  const std::vector<RegisterWrite>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<RegisterWrite> kDetectionWrites = {{0x04, 0x60}, {0x04, 0x80}, {0x02, 0xFF},
                                                     {0x04, 0x21}, {0x04, 0x60}, {0x04, 0x80}};
const std::vector<RegisterWrite> kStartWrites = {{0x01, 0x20}, {0x08, 0x00}, {0xBD, 0x00}};

// Stands in front of the BIOS handler to see which interrupts reach it.
struct ChainWitness {
  pc::EmulatedMachine* Machine;
  pc::CodePointer Bios;
  std::vector<uint64_t> Calls;  // the machine's interrupt number of each call
  void Handle() {
    Calls.push_back(Machine->TimerInterruptsDelivered());
    Bios();
  }
};

TEST(MusicPlayerDetection, ChipAnswersItsTimerAndIsReset) {
  PlayerRig rig;
  rig.player->InstallPlayer();
  EXPECT_EQ(rig.player->AdLibPresent(), 1);
  EXPECT_EQ(rig.OplWrites(), Concat(kDetectionWrites, test::ResetWrites()));

  // The timer's 80 ms run lies between starting it and stopping it.
  std::vector<pc::TimeNs> data_times;
  for (const host::PortWrite& w : rig.frontend.PortLog) {
    if (w.Port == 0x389) data_times.push_back(w.Time);
  }
  ASSERT_GE(data_times.size(), 5u);
  EXPECT_GE(data_times[4] - data_times[3], 80 * kMs);

  EXPECT_EQ(rig.machine->GetVector(pc::Services::kTimerVector),
            pc::Bind<&MusicPlayer::MusicTimerHandler>(rig.player));
  EXPECT_EQ(rig.machine->GetRuntime().ExitChain,
            pc::Bind<&MusicPlayer::PlayerExitHook>(rig.player));

  // A second call neither detects again nor hooks twice.
  const size_t mark = rig.Mark();
  rig.player->InstallPlayer();
  EXPECT_EQ(rig.Mark(), mark);
}

TEST(MusicPlayerDetection, ProbeWritesSettleLongerThanTheChipsOtherWrites) {
  PlayerRig rig;
  test::PortTrace trace(*rig.machine);
  MusicPlayer player(trace);
  player.InstallPlayer();

  std::vector<std::string> expected;
  const auto write = [&](RegisterWrite w, int settle) {
    const std::vector<std::string> lines =
        test::PortTrace::RegisterWriteLines(w.Register, w.Value, settle);
    expected.insert(expected.end(), lines.begin(), lines.end());
  };
  // Each status read reads the same port as the settle reads before it.
  write(kDetectionWrites[0], 35);
  write(kDetectionWrites[1], 35);
  expected.back() = "in 388 x36";
  write(kDetectionWrites[2], 35);
  write(kDetectionWrites[3], 35);
  expected.back() = "in 388 x36";
  write(kDetectionWrites[4], 35);
  write(kDetectionWrites[5], 35);
  for (const RegisterWrite& w : test::ResetWrites()) write(w, 22);
  EXPECT_EQ(trace.Lines(), expected);
}

TEST(MusicPlayerDetection, WithoutChipHooksAnywayAndStaysSilent) {
  PlayerRig rig(/*chip=*/false);
  const pc::CodePointer bios = rig.machine->GetVector(pc::Services::kTimerVector);
  rig.player->InstallPlayer();
  EXPECT_EQ(rig.player->AdLibPresent(), 0);
  EXPECT_EQ(rig.OplWrites(), kDetectionWrites);  // no reset follows
  EXPECT_EQ(rig.player->PlayerInstalled(), 1);
  EXPECT_NE(rig.machine->GetVector(pc::Services::kTimerVector), bios);

  const std::vector<uint8_t> module = ModuleBuilder{}.Build();
  const size_t mark = rig.Mark();
  EXPECT_EQ(rig.player->StartMusic(module.data(), module.size()), MusicPlayer::kNoChip);
  EXPECT_EQ(rig.Mark(), mark);

  // Every interrupt still reaches the BIOS, which keeps time.
  const uint32_t ticks = rig.machine->BiosTicks();
  rig.machine->WaitUntil(rig.machine->Now() + 10 * pc::kNsPerSecond);
  EXPECT_NEAR(static_cast<int>(rig.machine->BiosTicks() - ticks), 182, 1);
  EXPECT_TRUE(rig.WritesTo(0x20, mark).empty());
}

TEST(MusicPlayerStart, ResultCodesAndWhatEachLeavesBehind) {
  // Bit 6 clear (fast rate) everywhere, so a refused module would show as PIT writes.
  ModuleBuilder fast;
  fast.Flags = 0x01;
  const std::vector<uint8_t> good = fast.Build();

  struct Case {
    std::string Name;
    std::function<void(std::vector<uint8_t>&, size_t&)> Damage;
    uint8_t Result;
  };
  const Case cases[] = {
      {"signature", [](auto& m, auto&) { m[2] = 'X'; }, MusicPlayer::kNotRadModule},
      {"shorter than the signature", [](auto&, auto& size) { size = 3; },
       MusicPlayer::kNotRadModule},
      {"version", [](auto& m, auto&) { m[16] = 0x11; }, MusicPlayer::kWrongVersion},
      {"header cut before the flags", [](auto&, auto& size) { size = 17; },
       MusicPlayer::kWrongVersion},
      {"description without its 0 byte",
       [](auto& m, auto& size) {
         m[17] |= 0x80;
         for (size_t i = 18; i < m.size(); ++i) m[i] = 'x';
         size = m.size();
       },
       MusicPlayer::kWrongVersion},
      {"instrument record cut", [](auto& m, auto& size) { m[18] = 1, size = 25; },
       MusicPlayer::kWrongVersion},
      {"pattern table cut", [](auto& m, auto& size) { size = m.size() - 1; },
       MusicPlayer::kWrongVersion},
      {"empty order list",
       [](auto& m, auto& size) {
         m[19] = 0;
         size = m.size();
       },
       MusicPlayer::kWrongVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PlayerRig rig;
    rig.player->InstallPlayer();
    std::vector<uint8_t> module = good;
    size_t size = module.size();
    c.Damage(module, size);
    const size_t mark = rig.Mark();
    EXPECT_EQ(rig.player->StartMusic(module.data(), size), c.Result);
    EXPECT_EQ(rig.OplWrites(mark), Concat(test::ResetWrites(), kStartWrites));
    EXPECT_TRUE(rig.PitWrites(mark).empty());
    EXPECT_EQ(rig.player->MusicPlaying(), 0);
    // The sequencer points at the refused module, and nothing else of it was taken.
    const Sequencer& s = rig.player->GetSequencer();
    EXPECT_EQ(s.ModuleBase, module.data());
    EXPECT_EQ(s.ModuleSize, size);
    EXPECT_EQ(s.Speed, 0);
    EXPECT_EQ(s.OrderLength, 0);
  }

  // Not installed (after the exit hook) while a chip was found: 2, and nothing written.
  PlayerRig rig;
  rig.player->InstallPlayer();
  rig.player->PlayerExitHook();
  const size_t mark = rig.Mark();
  EXPECT_EQ(rig.player->StartMusic(good.data(), good.size()), MusicPlayer::kNotInstalled);
  EXPECT_EQ(rig.Mark(), mark);
  EXPECT_EQ(rig.player->GetSequencer().ModuleBase, nullptr);
}

TEST(MusicPlayerStart, LocatesTablesPastDescriptionAndInstruments) {
  ModuleBuilder builder;
  builder.Flags = 0xC2;  // description, standard rate, speed 2
  builder.Description = "a tune";
  builder.Instruments = {{1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
                         {5, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
                         {1, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},    // listed twice: this one counts
                         {40, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}}};  // no such number: passed over
  builder.Orders = {0, 0};
  const std::vector<uint8_t> module = builder.Build();
  PlayerRig rig;
  rig.player->InstallPlayer();
  const size_t mark = rig.Mark();
  ASSERT_EQ(rig.player->StartMusic(module.data(), module.size()), MusicPlayer::kStarted);
  EXPECT_EQ(rig.OplWrites(mark), Concat(test::ResetWrites(), kStartWrites));
  EXPECT_TRUE(rig.PitWrites(mark).empty());

  const Sequencer& s = rig.player->GetSequencer();
  const size_t instruments = 18 + 7;  // past "a tune" and its 0 byte
  EXPECT_EQ(s.Speed, 2);
  EXPECT_EQ(rig.player->Timer().FastRateWanted, 0);
  EXPECT_EQ(rig.player->Voices().Instrument(1), module.data() + instruments + 2 * 12 + 1);
  EXPECT_EQ(rig.player->Voices().Instrument(5), module.data() + instruments + 12 + 1);
  EXPECT_EQ(s.OrderLength, 2);
  EXPECT_EQ(s.OrderList, instruments + 4 * 12 + 2);
  EXPECT_EQ(s.PatternTable, s.OrderList + 2);
  EXPECT_EQ(s.PatternCursor, Sequencer::kNoCursor);  // pattern 0 stores no lines
  EXPECT_EQ(rig.player->MusicPlaying(), 1);

  // Nothing but a header: the list's 0 at 18, the order length at 19.
  ModuleBuilder bare;
  const std::vector<uint8_t> small = bare.Build();
  ASSERT_EQ(rig.player->StartMusic(small.data(), small.size()), MusicPlayer::kStarted);
  EXPECT_EQ(s.OrderList, 20u);
  EXPECT_EQ(rig.player->Voices().Instrument(1), nullptr);  // the old module's records are gone
}

TEST(MusicPlayerTimer, FastModuleDividesInterruptsDownForTheBios) {
  PlayerRig rig;
  ChainWitness witness{rig.machine, rig.machine->GetVector(pc::Services::kTimerVector)};
  rig.machine->SetVector(pc::Services::kTimerVector, pc::Bind<&ChainWitness::Handle>(&witness));
  rig.player->InstallPlayer();

  ModuleBuilder builder;
  builder.Flags = 0x01;  // fast rate, speed 1
  const std::vector<uint8_t> module = builder.Build();
  const size_t mark = rig.Mark();
  const uint64_t base = rig.machine->TimerInterruptsDelivered();
  witness.Calls.clear();
  ASSERT_EQ(rig.player->StartMusic(module.data(), module.size()), MusicPlayer::kStarted);
  EXPECT_EQ(rig.PitWrites(mark), (std::vector<uint8_t>{0x36, 0x35, 0x5D}));
  EXPECT_EQ(rig.player->Timer().TimerDivisor, 23861);

  const pc::TimeNs start = rig.machine->Now();
  const uint32_t bios_ticks = rig.machine->BiosTicks();
  rig.machine->WaitUntil(start + 22 * kFastPeriod + kFastPeriod / 2);
  ASSERT_EQ(rig.machine->TimerInterruptsDelivered() - base, 22u);
  std::vector<uint64_t> passed;
  for (const uint64_t n : witness.Calls) passed.push_back(n - base);
  EXPECT_EQ(passed, (std::vector<uint64_t>{3, 6, 9, 11, 14, 17, 20, 22}));
  EXPECT_EQ(rig.WritesTo(0x20, mark), std::vector<uint8_t>(22 - 8, 0x20));
  EXPECT_EQ(rig.player->GetSequencer().CurrentLine, 22);  // every interrupt was a tick

  rig.machine->WaitUntil(start + 10 * pc::kNsPerSecond);
  EXPECT_NEAR(static_cast<int>(rig.machine->BiosTicks() - bios_ticks), 182, 1);

  // Starting it again leaves the timer alone; a standard-rate module puts it back.
  const size_t again = rig.Mark();
  ASSERT_EQ(rig.player->StartMusic(module.data(), module.size()), MusicPlayer::kStarted);
  EXPECT_TRUE(rig.PitWrites(again).empty());
  builder.Flags = 0x41;
  const std::vector<uint8_t> slow = builder.Build();
  const size_t back = rig.Mark();
  ASSERT_EQ(rig.player->StartMusic(slow.data(), slow.size()), MusicPlayer::kStarted);
  EXPECT_EQ(rig.PitWrites(back), (std::vector<uint8_t>{0x36, 0x00, 0x00}));
  EXPECT_EQ(rig.player->Timer().TimerReprogrammed, 0);
}

TEST(MusicPlayerTimer, StandardModuleTicksAndPassesOnEveryInterrupt) {
  PlayerRig rig;
  rig.player->InstallPlayer();
  const std::vector<uint8_t> module = ModuleBuilder{}.Build();  // flags 41h
  const size_t mark = rig.Mark();
  const uint64_t base = rig.machine->TimerInterruptsDelivered();
  const uint32_t bios_ticks = rig.machine->BiosTicks();
  ASSERT_EQ(rig.player->StartMusic(module.data(), module.size()), MusicPlayer::kStarted);
  rig.machine->WaitUntil(rig.machine->Now() + 3 * pc::kNsPerSecond);
  const uint64_t interrupts = rig.machine->TimerInterruptsDelivered() - base;
  EXPECT_GE(interrupts, 54u);
  EXPECT_EQ(rig.machine->BiosTicks() - bios_ticks, interrupts);
  EXPECT_EQ(rig.player->GetSequencer().CurrentLine, interrupts);
  EXPECT_TRUE(rig.PitWrites(mark).empty());
  EXPECT_TRUE(rig.WritesTo(0x20, mark).empty());
}

// A procedure that was in the exit chain before the player: it must still run, after the
// player's hook has given everything back.
struct EarlierExitProcedure {
  pc::EmulatedMachine* Machine;
  pc::CodePointer ExpectedVector;
  bool Ran = false;
  bool VectorWasBack = false;
  void Run() {
    Ran = true;
    VectorWasBack = Machine->GetVector(pc::Services::kTimerVector) == ExpectedVector;
  }
};

TEST(MusicPlayerExit, EveryWayOutSilencesUnhooksAndRestoresTheTimer) {
  struct Case {
    std::string Name;
    std::function<void(pc::EmulatedMachine&)> Body;
    int ExitCode;
  };
  const Case cases[] = {
      {"normal end", [](pc::EmulatedMachine&) {}, 0},
      {"halt", [](pc::EmulatedMachine& m) { m.GetRuntime().Halt(0); }, 0},
      {"runtime error", [](pc::EmulatedMachine&) { throw std::runtime_error("division by zero"); },
       217},
      {"ctrl-break",
       [](pc::EmulatedMachine& m) {
         for (int i = 0; i < 1000; ++i) m.GetConsole().ReadKey();
       },
       255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PlayerRig rig;
    rig.frontend.SetKeys({{/*frame=*/300, host::kCtrlBreakKey}});
    const pc::CodePointer bios = rig.machine->GetVector(pc::Services::kTimerVector);
    EarlierExitProcedure earlier{rig.machine, bios};
    rig.machine->GetRuntime().ExitChain = pc::Bind<&EarlierExitProcedure::Run>(&earlier);

    ModuleBuilder builder;
    builder.Flags = 0x02;  // fast rate, so the exit has a timer to put back
    builder.Patterns[0] = test::PatternData({{0, {{0, test::NoteByte(4, 1), 0x00}}}});
    const std::vector<uint8_t> module = builder.Build();
    const int code = rig.machine->GetRuntime().Run(
        [&] {
          rig.player->InstallPlayer();
          rig.player->StartMusic(module.data(), module.size());
          rig.machine->WaitUntil(rig.machine->Now() + 2 * pc::kNsPerSecond);
          c.Body(*rig.machine);
        },
        [](const std::string&) {});
    EXPECT_EQ(code, c.ExitCode);

    const std::vector<RegisterWrite> opl = rig.OplWrites();
    const std::vector<RegisterWrite> reset = test::ResetWrites();
    ASSERT_GE(opl.size(), reset.size());
    EXPECT_EQ(std::vector<RegisterWrite>(opl.end() - static_cast<std::ptrdiff_t>(reset.size()),
                                         opl.end()),
              reset);
    EXPECT_EQ(rig.frontend.PortLog.back().Port, 0x40);
    const std::vector<uint8_t> pit = rig.PitWrites();
    ASSERT_GE(pit.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(pit.end() - 3, pit.end()),
              (std::vector<uint8_t>{0x36, 0x00, 0x00}));
    EXPECT_EQ(rig.machine->GetVector(pc::Services::kTimerVector), bios);
    EXPECT_TRUE(earlier.Ran);
    EXPECT_TRUE(earlier.VectorWasBack);
    EXPECT_TRUE(rig.machine->GetRuntime().ExitChain.IsNil());
    EXPECT_EQ(rig.player->PlayerInstalled(), 0);
    EXPECT_EQ(rig.player->MusicPlaying(), 0);
    EXPECT_TRUE(rig.machine->InterruptsEnabled());
  }
}

}  // namespace
}  // namespace vuriduz
