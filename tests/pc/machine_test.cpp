// The machine as the program sees it: time, interrupts, the retrace, ports, the BIOS.
#include <gtest/gtest.h>

#include "emulated_machine.h"
#include "headless/headless_frontend.h"
#include "pc/opl2_chip.h"

namespace pc {
namespace {

struct MachineTest : ::testing::Test {
  host::HeadlessFrontend frontend;
  std::unique_ptr<EmulatedMachine> machine;
  void SetUp() override { Start({}); }
  void Start(MachineConfig config) {
    machine.reset();
    machine = std::make_unique<EmulatedMachine>(frontend, std::move(config));
  }
};

TEST_F(MachineTest, StartsLikeAPcAfterDosClearedTheScreen) {
  Registers r;
  r.SetAH(0x0F);
  machine->VideoBios(r);
  EXPECT_EQ(r.AL(), 3);
  EXPECT_EQ(r.AH(), 80);
  const uint8_t* memory = machine->VideoMemory();
  for (size_t i = 0; i < Services::kVideoMemorySize; i += 2) {
    ASSERT_EQ(memory[i], 0x20) << i;
    ASSERT_EQ(memory[i + 1], 0x07) << i;
  }
  EXPECT_EQ(machine->Crtc().Register(0x0E), 0);
  EXPECT_EQ(machine->Crtc().Register(0x0F), 0);
}

TEST_F(MachineTest, BiosTimerTicksAtEighteenPointTwoHertz) {
  machine->WaitUntil(10 * kNsPerSecond);
  // 10 s * 1193182 / 65536 = 182.07 ticks.
  EXPECT_EQ(machine->BiosTicks(), 182u);
}

struct CountingHandler {
  EmulatedMachine* machine;
  int calls = 0;
  bool send_eoi = true;
  bool saw_interrupts_enabled = false;
  void Handle() {
    ++calls;
    saw_interrupts_enabled |= machine->InterruptsEnabled();
    if (send_eoi) machine->Out8(0x20, 0x20);
  }
};

TEST_F(MachineTest, InterruptsWaitForTheFlagAndTheEndOfInterrupt) {
  CountingHandler handler{machine.get()};
  machine->SetVector(Services::kTimerVector, Bind<&CountingHandler::Handle>(&handler));
  machine->WaitUntil(kNsPerSecond);
  EXPECT_EQ(handler.calls, 18);
  EXPECT_FALSE(handler.saw_interrupts_enabled);
  EXPECT_TRUE(machine->InterruptsEnabled());

  // With IF clear, ticks that pass merge into one that is taken at the sti.
  machine->DisableInterrupts();
  machine->WaitUntil(2 * kNsPerSecond);
  EXPECT_EQ(handler.calls, 18);
  machine->EnableInterrupts();
  EXPECT_EQ(handler.calls, 19);

  // Without an EOI the PIC holds IRQ 0 in service: nothing more arrives.
  handler.send_eoi = false;
  machine->WaitUntil(3 * kNsPerSecond);
  const int calls = handler.calls;
  machine->WaitUntil(4 * kNsPerSecond);
  EXPECT_EQ(handler.calls, calls);
}

TEST_F(MachineTest, TimerRateFollowsTheDivisor) {
  CountingHandler handler{machine.get()};
  machine->SetVector(Services::kTimerVector, Bind<&CountingHandler::Handle>(&handler));
  machine->Out8(0x43, 0x36);
  machine->Out8(0x40, 0x35);  // low byte, then high: 5D35h = 23,861, about 50 Hz
  machine->Out8(0x40, 0x5D);
  EXPECT_EQ(machine->Pit().Divisor(), 0x5D35u);
  machine->WaitUntil(machine->Now() + kNsPerSecond);
  EXPECT_EQ(handler.calls, 50);  // 1193182 / 23861 = 50.006 periods
}

TEST_F(MachineTest, RetracePollingLandsOnTheRetraceEdges) {
  // The classic wait: leave any retrace in progress, then wait for the next to begin. The
  // read that sees the edge is answered at it, and its bus cycle ends one access later.
  while (machine->In8(0x3DA) & 8) {
  }
  while (!(machine->In8(0x3DA) & 8)) {
  }
  EXPECT_EQ(machine->Now(), FrameStart(1) - kRetraceNs + kPortAccessNs);
  while (machine->In8(0x3DA) & 8) {
  }
  EXPECT_EQ(machine->Now(), FrameStart(1) + kPortAccessNs);
  EXPECT_EQ(machine->FramesBegun(), 2);
}

TEST_F(MachineTest, FramesLatchTheStartAddressAndPresetRowScanTogether) {
  std::vector<std::pair<int64_t, DisplayState>> frames;
  frontend.OnFrame = [&](int64_t frame, const DisplayState& s) { frames.emplace_back(frame, s); };
  machine->Out16(0x3D4, 0x120C);  // start address high
  machine->Out16(0x3D4, 0x340D);  // low
  machine->Out8(0x3D4, 0x08);
  machine->Out8(0x3D5, 0x05);
  machine->WaitUntil(FrameStart(1));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].first, 1);
  EXPECT_EQ(frames[0].second.StartAddress, 0x1234);
  EXPECT_EQ(frames[0].second.PresetRowScan, 5);
}

TEST_F(MachineTest, PortsWithoutADeviceFloat) {
  // Nothing there, and ports whose device only listens.
  for (const uint16_t port : {0x2F8, 0x389, 0x43, 0x41})
    EXPECT_EQ(machine->In8(port), 0xFF) << port;
  MachineConfig no_chip;
  no_chip.Opl2Present = false;
  Start(no_chip);
  EXPECT_EQ(machine->In8(0x388), 0xFF);
  machine->Out8(0x388, 0x04);
  EXPECT_EQ(machine->In8(0x388), 0xFF);
}

TEST_F(MachineTest, PortWritesAreLoggedOnceWithTheirTime) {
  frontend.RecordPorts = true;
  machine->WaitUntil(1'000'000);
  machine->Out16(0x3D4, 0x000C);  // two bus cycles
  machine->Out8(0x389, 0x20);
  ASSERT_EQ(frontend.PortLog.size(), 2u);
  EXPECT_EQ(frontend.PortLog[0], (host::PortWrite{1'000'000, 0x3D4, 0x000C, true}));
  EXPECT_EQ(frontend.PortLog[1],
            (host::PortWrite{1'000'000 + 2 * kPortAccessNs, 0x389, 0x20, false}));
}

TEST_F(MachineTest, ModeSetClearsTheScreenAndTheDisplayStart) {
  machine->VideoMemory()[0] = 'X';
  machine->Out16(0x3D4, 0x100C);
  Registers r;
  r.AX = 0x0003;
  machine->VideoBios(r);
  EXPECT_EQ(machine->VideoMemory()[0], 0x20);
  EXPECT_EQ(machine->CurrentDisplay().StartAddress, 0);
  r.SetAH(0x01);
  r.CX = 0x2000;
  machine->VideoBios(r);
  EXPECT_EQ(machine->Crtc().Register(0x0A), 0x20);
}

TEST_F(MachineTest, KeyWaitSleepsUntilTheScriptedFrame) {
  frontend.AddKeys(100, {0x011B});
  machine->WaitForKey();
  EXPECT_EQ(machine->Now(), FrameStart(100));
  EXPECT_EQ(machine->GetKeyboard().Take(), 0x011B);
}

TEST_F(MachineTest, TimeLimitArrivesAsCtrlBreak) {
  frontend.SetLimit(2 * kNsPerSecond);
  machine->WaitForKey();
  EXPECT_EQ(machine->Now(), 2 * kNsPerSecond);
  EXPECT_TRUE(machine->GetKeyboard().BreakPending());
}

// An OPL2 register write as the program makes it: the status reads are its settle time.
void OplWrite(EmulatedMachine& machine, uint8_t reg, uint8_t value) {
  machine.Out8(0x388, reg);
  for (int i = 0; i < 6; ++i) machine.In8(0x388);
  machine.Out8(0x389, value);
  for (int i = 0; i < 22; ++i) machine.In8(0x388);
}
constexpr TimeNs kOplWriteNs = 30 * kPortAccessNs;  // 30 us: two writes, 28 reads

TEST_F(MachineTest, EveryPortAccessHoldsTheBus) {
  const struct {
    const char* name;
    void (*access)(EmulatedMachine&);
    TimeNs takes;
  } cases[] = {
      {"a read", [](EmulatedMachine& m) { m.In8(0x388); }, kPortAccessNs},
      {"a write", [](EmulatedMachine& m) { m.Out8(0x3D4, 0x0E); }, kPortAccessNs},
      {"a word write, two 8-bit cycles", [](EmulatedMachine& m) { m.Out16(0x3D4, 0x000E); },
       2 * kPortAccessNs},
      {"a port nobody answers", [](EmulatedMachine& m) { m.In8(0x2F8); }, kPortAccessNs},
      {"a PIT count read", [](EmulatedMachine& m) { m.In8(0x40); }, kPortAccessNs},
      {"an OPL2 register write", [](EmulatedMachine& m) { OplWrite(m, 0x20, 0x01); }, kOplWriteNs},
  };
  for (const auto& c : cases) {
    const TimeNs before = machine->Now();
    c.access(*machine);
    EXPECT_EQ(machine->Now() - before, c.takes) << c.name;
  }
}

TEST_F(MachineTest, ARegisterBurstIsSpreadAsTheBusSpreadsIt) {
  frontend.RecordPorts = true;
  machine->WaitUntil(1'000'000);
  for (int i = 0; i < 70; ++i) OplWrite(*machine, static_cast<uint8_t>(0x20 + i), 0);
  std::vector<TimeNs> index, data;
  for (const host::PortWrite& w : frontend.PortLog)
    (w.Port == 0x388 ? index : data).push_back(w.Time);
  ASSERT_EQ(data.size(), 70u);
  for (size_t i = 0; i < data.size(); ++i) {
    EXPECT_EQ(index[i], 1'000'000 + static_cast<TimeNs>(i) * kOplWriteNs) << i;
    EXPECT_EQ(data[i] - index[i], 7 * kPortAccessNs) << i;
  }
  // Seventy writes take about 2.1 ms; two that follow each other never share one of the
  // chip's samples (20.1 us).
  EXPECT_GT(machine->Now() - 1'000'000, 2'000'000);
  const auto sample = [](TimeNs t) { return t * Opl2Chip::kSampleRate / kNsPerSecond; };
  for (size_t i = 1; i < data.size(); ++i) EXPECT_NE(sample(data[i]), sample(data[i - 1])) << i;
}

// A timer handler that writes registers as the sequencer does, and sees its own time.
struct BusyHandler {
  EmulatedMachine* machine;
  int writes = 70;
  std::vector<std::pair<TimeNs, TimeNs>> runs;  // entry and exit
  bool saw_interrupts_enabled = false;
  void Handle() {
    const TimeNs entry = machine->Now();
    saw_interrupts_enabled |= machine->InterruptsEnabled();
    for (int i = 0; i < writes; ++i) OplWrite(*machine, 0xA0, static_cast<uint8_t>(i));
    machine->Out8(0x20, 0x20);
    runs.emplace_back(entry, machine->Now());
  }
};

TEST_F(MachineTest, ATimerHandlerTakesTheTimeOfItsPortAccesses) {
  BusyHandler handler{machine.get()};
  machine->SetVector(Services::kTimerVector, Bind<&BusyHandler::Handle>(&handler));
  machine->WaitUntil(kNsPerSecond);
  ASSERT_EQ(handler.runs.size(), 18u);
  for (size_t i = 0; i < handler.runs.size(); ++i) {
    const auto [entry, exit] = handler.runs[i];
    // Taken at its tick (the clock steps to it), done 70 writes and an EOI later.
    EXPECT_EQ(entry, static_cast<TimeNs>((i + 1) * 65536 * kNsPerSecond / kPitHz)) << i;
    EXPECT_EQ(exit - entry, 70 * kOplWriteNs + kPortAccessNs) << i;
  }
  EXPECT_FALSE(handler.saw_interrupts_enabled);
}

TEST_F(MachineTest, ATickDuringAHandlerIsTakenAtItsReturn) {
  // About 1,000 ticks a second and a handler of 0.72 ms. Ticks that pass while IF is
  // clear merge into one; the handler that takes it late is still running at the next
  // tick, which waits for its return and is taken at once.
  BusyHandler handler{machine.get(), 24};
  machine->SetVector(Services::kTimerVector, Bind<&BusyHandler::Handle>(&handler));
  machine->Out8(0x43, 0x36);
  machine->Out8(0x40, 0xA9);  // 04A9h = 1,193
  machine->Out8(0x40, 0x04);
  const TimeNs base = machine->Now() - kPortAccessNs;  // the count began with that write
  const auto tick = [&](int n) { return base + n * 1193 * kNsPerSecond / kPitHz; };
  machine->DisableInterrupts();
  machine->WaitUntil(tick(2) + (tick(3) - tick(2)) / 2);
  EXPECT_TRUE(handler.runs.empty());
  machine->EnableInterrupts();
  machine->WaitUntil(tick(6));
  const TimeNs run = 24 * kOplWriteNs + kPortAccessNs;
  const std::vector<std::pair<TimeNs, TimeNs>> expected = {
      {tick(2) + (tick(3) - tick(2)) / 2, 0},  // ticks 1 and 2, at the sti
      {0, 0},                                  // tick 3, at the return
      {tick(4), 0},
      {tick(5), 0},
      {tick(6), 0}};
  ASSERT_EQ(handler.runs.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const TimeNs entry = i == 1 ? handler.runs[0].second : expected[i].first;
    EXPECT_EQ(handler.runs[i].first, entry) << i;
    EXPECT_EQ(handler.runs[i].second - handler.runs[i].first, run) << i;
  }
}

TEST_F(MachineTest, BusTimeLeavesFramesKeysAndTicksOnTheirFormula) {
  // A program that does nothing but word writes for a second, each setting the start
  // address: every frame is taken up once, in order, as the registers stood at its start;
  // the key arrives at its frame; the BIOS counts the ticks a wait counts.
  std::vector<std::pair<int64_t, DisplayState>> frames;
  frontend.OnFrame = [&](int64_t frame, const DisplayState& s) { frames.emplace_back(frame, s); };
  frontend.AddKeys(30, {0x011B});
  TimeNs key_seen = -1;
  while (machine->Now() < kNsPerSecond) {
    // Start address low = the write's time in units of one word write, two bus cycles.
    machine->Out16(0x3D4,
                   static_cast<uint16_t>((machine->Now() / (2 * kPortAccessNs)) << 8 | 0x0D));
    if (key_seen < 0 && !machine->GetKeyboard().Empty()) key_seen = machine->Now();
  }
  ASSERT_EQ(frames.size(), static_cast<size_t>(FrameAt(kNsPerSecond)));
  for (size_t i = 0; i < frames.size(); ++i) {
    const int64_t frame = static_cast<int64_t>(i) + 1;
    ASSERT_EQ(frames[i].first, frame);
    // The data byte goes out a bus cycle after the word write's start: the frame has the
    // last one that went out before it began.
    constexpr TimeNs kWord = 2 * kPortAccessNs;
    const TimeNs last_write = (FrameStart(frame) - kPortAccessNs - 1) / kWord * kWord;
    EXPECT_EQ(frames[i].second.StartAddress & 0xFF, (last_write / kWord) & 0xFF) << frame;
  }
  EXPECT_GE(key_seen, FrameStart(30));
  EXPECT_LE(key_seen, FrameStart(30) + 2 * kPortAccessNs);
  EXPECT_EQ(machine->BiosTicks(), 18u);
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

TEST_F(MachineTest, TerminationEnablesInterruptsBeforeTheExitChain) {
  struct Hook {
    EmulatedMachine* machine;
    bool enabled = false;
    void Run() { enabled = machine->InterruptsEnabled(); }
  } hook{machine.get()};
  machine->GetRuntime().ExitChain = Bind<&Hook::Run>(&hook);
  const int code = machine->GetRuntime().Run(
      [&] {
        machine->DisableInterrupts();
        machine->GetRuntime().Halt(3);
      },
      [](const std::string&) {});
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(hook.enabled);
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

// A live host that always wakes up late: 200 us after the time asked for, more than
// the VGA's whole retrace.
class LateWakingHost : public Frontend {
 public:
  bool LiveClock() const override { return true; }
  TimeNs HostNow() override { return now; }
  void Sleep(TimeNs deadline) override { now = std::max(now, deadline + 200'000); }
  void FrameBegins(int64_t frame, const DisplayState&) override { frames.push_back(frame); }
  TimeNs now = 0;
  std::vector<int64_t> frames;
};

TEST(LiveMachineTest, RetracePollingKeepsStepWithALateWakingHost) {
  LateWakingHost host;
  EmulatedMachine machine(host, {});
  for (int frame = 1; frame <= 5; ++frame) {
    while (!(machine.In8(0x3DA) & 8)) {
    }
    while (machine.In8(0x3DA) & 8) {
    }
    // One pass of the wait per frame, however late the host woke.
    EXPECT_LT(host.now, FrameStart(frame) + 1'000'000) << frame;
  }
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

// A live host whose clock stands still while the machine makes port accesses (it moves
// only when the machine sleeps): bus time runs the machine ahead of it, by a millisecond
// at most, and the two never drift apart.
TEST(LiveMachineTest, BusTimeRunsAheadOfTheHostByAMillisecondAtMost) {
  LateWakingHost host;
  EmulatedMachine machine(host, {});
  for (int i = 0; i < 20'000; ++i) {  // 12 ms of bus time
    machine.In8(0x388);
    ASSERT_LE(machine.Now() - host.now, 1'000'000 + kPortAccessNs) << i;
    ASSERT_GE(machine.Now() - host.now, -200'000) << i;  // the host's late wake-up
  }
  EXPECT_GE(machine.Now(), 20'000 * kPortAccessNs);
  EXPECT_EQ(host.frames.back(), FrameAt(machine.Now()));
}

// A timer handler that writes the chip and ends the interrupt, as the player's does.
struct ChipWritingHandler {
  Services* machine = nullptr;
  void Tick() {
    machine->Out8(0x388, 0xB0);
    machine->Out8(0x389, 0x20);
    machine->Out8(0x20, 0x20);
  }
};

// The port writes of a second of timer interrupts on a front-end's machine.
template <typename Host>
std::vector<std::pair<TimeNs, uint16_t>> HandlerWrites(Host& host) {
  std::vector<std::pair<TimeNs, uint16_t>> writes;
  host.OnWrite = [&](TimeNs at, uint16_t port) { writes.emplace_back(at, port); };
  EmulatedMachine machine(host, {});
  ChipWritingHandler handler{&machine};
  machine.SetVector(Services::kTimerVector, Bind<&ChipWritingHandler::Tick>(&handler));
  machine.WaitUntil(kNsPerSecond);
  return writes;
}

template <typename Base>
struct WriteWatcher : Base {
  std::function<void(TimeNs, uint16_t)> OnWrite;
  void PortWritten(TimeNs at, uint16_t port, uint16_t, bool) override { OnWrite(at, port); }
};

// A host that wakes late runs a timer interrupt's handler at the tick's own time all the
// same: the writes in it are where a virtual machine has them, a bus cycle apart from
// the tick on, not moved to when the host woke (the chip would hear them late).
TEST(LiveMachineTest, ALateWakeUpDoesNotMoveWhatATickDoes) {
  WriteWatcher<LateWakingHost> live;
  WriteWatcher<host::HeadlessFrontend> virtual_host;
  const auto live_writes = HandlerWrites(live);
  const auto virtual_writes = HandlerWrites(virtual_host);
  ASSERT_EQ(virtual_writes.size(), 3u * 18);  // 18 ticks in the second, 3 writes each
  EXPECT_EQ(live_writes, virtual_writes);
  EXPECT_EQ(virtual_writes[0].first, IntervalTimer().NextTick());  // the first tick
}

// A live host that stalls (a stopped process) skips the frames it missed; a short delay,
// and any delay on a virtual clock, shows every frame.
TEST(LiveMachineTest, AStalledHostSkipsTheFramesItMissed) {
  LateWakingHost host;
  EmulatedMachine machine(host, {});
  host.now = FrameStart(10);
  machine.Sync();
  EXPECT_EQ(host.frames.size(), 11u);  // frames 0-10, each shown
  host.now = FrameStart(10) + kNsPerSecond;
  machine.Sync();
  EXPECT_EQ(host.frames.size(), 12u);  // one frame, the current one
  EXPECT_EQ(host.frames.back(), FrameAt(host.now));

  host::HeadlessFrontend virtual_host;
  int shown = 0;
  virtual_host.OnFrame = [&](int64_t, const DisplayState&) { ++shown; };
  EmulatedMachine virtual_machine(virtual_host, {});
  virtual_machine.WaitUntil(kNsPerSecond);
  EXPECT_EQ(shown, FrameAt(kNsPerSecond) + 1);  // frame 0 included
}

}  // namespace
}  // namespace pc
