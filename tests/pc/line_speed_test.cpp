// The line the DOS view's text file comes over: when each byte is there, what a change of
// speed or the end of the pacing does while a file loads, and that the waits for it are
// the machine's (frames, keys, Ctrl-Break, a live host's sleep).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "emulated_machine.h"
#include "headless/headless_frontend.h"
#include "host/key_event.h"
#include "tests/support/scratch_drive.h"

namespace pc {
namespace {

using vuriduz::testing::ScratchDrive;

// Ten bits a byte: byte k of a schedule that began at `since` is there once its ten bits
// are, (k + 1) * 10 / baud seconds on, rounded up to the nanosecond.
TimeNs Slot(TimeNs since, uint64_t k, uint32_t baud) {
  const __int128 bits_ns = static_cast<__int128>(k + 1) * 10 * kNsPerSecond;
  return since + static_cast<TimeNs>((bits_ns + baud - 1) / baud);
}

struct LineTest : ::testing::Test {
  ScratchDrive drive{"vuriduz-line-"};
  host::HeadlessFrontend frontend;
  std::unique_ptr<EmulatedMachine> machine;

  void Start() {
    machine = std::make_unique<EmulatedMachine>(frontend, MachineConfig{.Root = drive.Root()});
  }
  Dos& dos() { return machine->GetDos(); }
  // Reads `count` bytes (or to the end), each with the machine's time once it came.
  std::vector<std::pair<char, TimeNs>> ReadTimed(TextFile& file, size_t count) {
    std::vector<std::pair<char, TimeNs>> got;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t b = dos().Read(file);
      got.emplace_back(static_cast<char>(b), machine->Now());
      if (b == 0x1A) break;
    }
    return got;
  }
};

// One integer formula, so a long file does not drift: the last byte of 100,000 at 9600
// baud is there at exactly 104.1666... s, rounded up. The end of the file is known when a
// byte after the last would have been.
TEST_F(LineTest, ByteKIsThereOnceItsTenBitsAre) {
  const struct {
    uint32_t baud;
    size_t size;
  } cases[] = {{300, 20}, {1200, 50},       {2400, 100},  {9600, 100'000},
               {7, 3},    {115200, 10'000}, {33600, 999}, {100'000'000, 100'000}};
  constexpr TimeNs kOpen = 123'456'789;  // between two frames
  for (const auto& c : cases) {
    drive.Write("PIC.ANS", std::string(c.size, 'x'));
    Start();
    machine->SetLineSpeed(c.baud);
    machine->WaitUntil(kOpen);
    TextFile file;
    dos().Reset(file, "PIC.ANS");
    EXPECT_EQ(machine->Transfer().OpenedAt, kOpen);
    const auto got = ReadTimed(file, c.size + 1);
    ASSERT_EQ(got.size(), c.size + 1) << c.baud;
    for (const size_t k : {size_t{0}, size_t{1}, c.size / 2, c.size - 1}) {
      EXPECT_EQ(got[k].first, 'x');
      EXPECT_EQ(got[k].second, Slot(kOpen, k, c.baud)) << c.baud << " baud, byte " << k;
    }
    EXPECT_EQ(got.back().first, '\x1A');
    EXPECT_EQ(got.back().second, Slot(kOpen, c.size, c.baud)) << c.baud << " baud, the end";
    // The end stays where it is.
    EXPECT_EQ(dos().Read(file), 0x1A);
    EXPECT_EQ(machine->Now(), Slot(kOpen, c.size, c.baud));
    EXPECT_EQ(machine->Transfer().BytesRead, c.size);
    dos().Close(file);
  }
}

TEST_F(LineTest, AStopByteIsAByteOfTheLineAndNothingAfterItIsWaitedFor) {
  drive.Write("PIC.ANS",
              "AB\x1A"
              "CDEFGH");
  Start();
  machine->SetLineSpeed(2400);
  TextFile file;
  dos().Reset(file, "PIC.ANS");
  const auto got = ReadTimed(file, 10);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1], std::make_pair('B', Slot(0, 1, 2400)));
  EXPECT_EQ(got[2], std::make_pair('\x1A', Slot(0, 2, 2400)));
  EXPECT_EQ(dos().Read(file), 0x1A);
  EXPECT_EQ(machine->Now(), Slot(0, 2, 2400));
}

// The line carries the text file opened last; untyped files, searches and every other
// text file are read at full speed, and a line that is off costs no time at all.
TEST_F(LineTest, OnlyTheTextFileOpenedLastIsPaced) {
  drive.Write("PIC.ANS", std::string(5000, 'p'));
  drive.Write("OLD.ANS", std::string(5000, 'o'));
  Start();
  TextFile unpaced;
  dos().Reset(unpaced, "PIC.ANS");
  machine->SetLineSpeed(300);
  EXPECT_EQ(ReadTimed(unpaced, 6000).back().second, 0) << "the line was off at its open";
  dos().Close(unpaced);

  TextFile old, paced;
  dos().Reset(old, "OLD.ANS");
  machine->WaitUntil(1'000'000);
  dos().Reset(paced, "PIC.ANS");
  UntypedFile untyped;
  dos().Reset(untyped, "PIC.ANS");
  uint8_t block[5000];
  EXPECT_EQ(dos().FileSize(untyped), 5000);
  dos().Seek(untyped, 10);
  EXPECT_EQ(dos().BlockRead(untyped, block, 4000), 4000u);
  SearchRecord search;
  EXPECT_EQ(dos().FindFirst("*.ANS", 0, search), 0);
  EXPECT_EQ(dos().FindNext(search), 0);
  EXPECT_EQ(ReadTimed(old, 6000).back().second, 1'000'000) << "not the file on the line";
  EXPECT_EQ(machine->Now(), 1'000'000);
  EXPECT_EQ(ReadTimed(paced, 3).back().second, Slot(1'000'000, 2, 300));
}

// A change of speed while a file loads: the bytes that have arrived stay there, the next
// comes one byte's time at the new speed after the change. A file going at full speed
// stays so; the next file is paced at the speed then set.
TEST_F(LineTest, ASpeedChangeHoldsFromItsMomentForTheRestOfTheFile) {
  drive.Write("PIC.ANS", std::string(200, 'x'));
  Start();
  machine->SetLineSpeed(2400);
  TextFile file;
  dos().Reset(file, "PIC.ANS");
  EXPECT_EQ(ReadTimed(file, 10).back().second, Slot(0, 9, 2400));
  EXPECT_TRUE(machine->Transfer().Paced);
  // 20 ms more: four more bytes have arrived by then, unread.
  const TimeNs change = Slot(0, 9, 2400) + 20'000'000;
  machine->WaitUntil(change);
  const uint64_t arrived = static_cast<uint64_t>(change * 2400 / (10 * kNsPerSecond));
  ASSERT_EQ(arrived, 14u);
  machine->SetLineSpeed(9600);
  EXPECT_EQ(machine->LineSpeed(), 9600u);
  EXPECT_EQ(ReadTimed(file, 4).back().second, change) << "arrived before the change";
  const auto faster = ReadTimed(file, 5);
  for (size_t j = 0; j < faster.size(); ++j)
    EXPECT_EQ(faster[j].second, Slot(change, j, 9600)) << j;
  // Off: the rest is there at once, and stays so when the line is switched on again.
  const TimeNs off = machine->Now();
  machine->SetLineSpeed(0);
  machine->SetLineSpeed(300);
  EXPECT_FALSE(machine->Transfer().Paced);
  const auto rest = ReadTimed(file, 1000);
  EXPECT_EQ(rest.size(), 200u - 19 + 1);
  EXPECT_EQ(rest.back().second, off);
  EXPECT_EQ(machine->Transfer().BytesRead, 200u);
  dos().Close(file);
  EXPECT_FALSE(machine->Transfer().Open);
  dos().Reset(file, "PIC.ANS");
  EXPECT_EQ(ReadTimed(file, 1).back().second, Slot(off, 0, 300));
  // Above the fastest line there is, the fastest.
  machine->SetLineSpeed(4'000'000'000u);
  EXPECT_EQ(machine->LineSpeed(), kMaxLineSpeed);
}

// What a live front-end's keys do while the program waits for a byte: they come with an
// input poll or a frame, and the wait takes them up there.
TEST_F(LineTest, AFrontEndsChangeEndsAWaitThatIsUnderWay) {
  const struct {
    const char* name;
    void (*change)(EmulatedMachine&);
    TimeNs byte2;  // when the byte waited for is there: 300 baud gave it at 100 ms
    bool paced_after;
  } cases[] = {
      {"finish", [](EmulatedMachine& m) { m.FinishPacing(); }, FrameStart(5), false},
      {"faster", [](EmulatedMachine& m) { m.SetLineSpeed(9600); }, Slot(FrameStart(5), 0, 9600),
       true},
      {"off", [](EmulatedMachine& m) { m.SetLineSpeed(0); }, FrameStart(5), false},
  };
  drive.Write("PIC.ANS", std::string(100, 'x'));
  for (const auto& c : cases) {
    // Bytes 0 and 1 have arrived by frame 5 (71 ms) at 300 baud; byte 2 is due at 100 ms.
    frontend.OnFrame = [&](int64_t frame, const DisplayState&) {
      if (frame == 5) c.change(*machine);
    };
    Start();
    machine->SetLineSpeed(300);
    TextFile file;
    dos().Reset(file, "PIC.ANS");
    const auto got = ReadTimed(file, 3);
    EXPECT_EQ(got[1].second, Slot(0, 1, 300)) << c.name;
    EXPECT_EQ(got[2].second, c.byte2) << c.name;
    EXPECT_EQ(machine->Transfer().Paced, c.paced_after) << c.name;
    if (!c.paced_after) {
      EXPECT_EQ(ReadTimed(file, 200).back().second, c.byte2) << c.name;
    }
    dos().Close(file);
    // The next file is paced again, at the speed the line has now.
    const TimeNs reopen = machine->Now();
    dos().Reset(file, "PIC.ANS");
    if (machine->LineSpeed() > 0) {
      EXPECT_EQ(ReadTimed(file, 1).back().second, Slot(reopen, 0, machine->LineSpeed())) << c.name;
    }
    frontend.OnFrame = nullptr;
  }
}

// Keys typed while the program waits for the line are in the type-ahead buffer when it
// looks, the first fifteen of them, as a BIOS keeps them.
TEST_F(LineTest, KeysTypedDuringAPacedReadReachTheProgram) {
  drive.Write("PIC.ANS", std::string(30, 'x'));
  std::vector<uint16_t> typed;
  for (char c = 'a'; c <= 't'; ++c) typed.push_back(KeyWordForCharacter(c));
  frontend.AddKeys(3, typed);
  Start();
  machine->SetLineSpeed(300);
  TextFile file;
  dos().Reset(file, "PIC.ANS");
  EXPECT_EQ(ReadTimed(file, 31).back().second, Slot(0, 30, 300));  // one second
  Console& console = machine->GetConsole();
  std::string keys;
  while (console.KeyPressed()) keys += static_cast<char>(console.ReadKey());
  EXPECT_EQ(keys, "abcdefghijklmno");
}

// Ctrl-Break ends a wait for the line the moment it comes, on a file that would take
// hours; every frame on the way is shown once.
TEST_F(LineTest, CtrlBreakEndsAPacedWaitAtOnce) {
  drive.Write("BIG.ANS", std::string(1 << 20, 'x'));
  frontend.SetKeys({{100, host::kCtrlBreakKey}});
  int frames = 0;
  frontend.OnFrame = [&](int64_t, const DisplayState&) { ++frames; };
  Start();
  machine->SetLineSpeed(300);
  size_t read = 0;
  const int code = machine->GetRuntime().Run(
      [&] {
        TextFile file;
        dos().Reset(file, "BIG.ANS");
        while (dos().Read(file) == 'x') ++read;
      },
      [](const std::string&) {});
  EXPECT_EQ(code, 255);
  EXPECT_EQ(machine->Now(), FrameStart(100));
  EXPECT_EQ(read, static_cast<size_t>(FrameStart(100) * 300 / (10 * kNsPerSecond)));
  EXPECT_EQ(frames, 101);  // frame 0 came with the machine, before the hook saw it
  EXPECT_EQ(machine->VideoMemory()[0], '^');
}

// A file that grows while it loads is read on: a byte is there once its time has come
// and the host file holds it; the file ends when the line has carried all it held and a
// look for the next byte, at that byte's time, finds none.
TEST_F(LineTest, AGrowingFileIsReadOnUntilTheLineHasCaughtUp) {
  const auto path = drive.Write("LOG.ANS", "AB");
  auto append = [&](const char* bytes) { std::ofstream(path, std::ios::app) << bytes; };
  frontend.OnFrame = [&](int64_t frame, const DisplayState&) {
    if (frame == 1) append("CD");   // 14 ms: before A's time (33 ms)
    if (frame == 10) append("EF");  // 143 ms: after D's (133 ms), before the next (167 ms)
    if (frame == 30) append("GH");  // 428 ms: after the end was found at 233 ms
  };
  Start();
  machine->SetLineSpeed(300);
  TextFile file;
  dos().Reset(file, "LOG.ANS");
  std::string text;
  for (const auto& [b, t] : ReadTimed(file, 100)) text += b;
  EXPECT_EQ(text, "ABCDEF\x1A");
  EXPECT_EQ(machine->Now(), Slot(0, 6, 300));
}

// A live host whose clock moves a microsecond with every look at it: a wait that looked at
// the clock over and over instead of sleeping would look a hundred thousand times here.
class CountingHost : public Frontend {
 public:
  bool LiveClock() const override { return true; }
  TimeNs HostNow() override {
    ++looks;
    return now += 1000;
  }
  void Sleep(TimeNs deadline) override {
    ++sleeps;
    now = std::max(now, deadline);
  }
  TimeNs now = 0;
  int looks = 0, sleeps = 0;
};

TEST_F(LineTest, ALiveHostSleepsWhileTheLineBringsTheFile) {
  drive.Write("PIC.ANS", std::string(96, 'x'));
  CountingHost host;
  EmulatedMachine live(host, MachineConfig{.Root = drive.Root()});
  live.SetLineSpeed(9600);  // 100 ms for the file
  TextFile file;
  Dos& live_dos = live.GetDos();
  live_dos.Reset(file, "PIC.ANS");
  const TimeNs opened = live.Transfer().OpenedAt;
  size_t read = 0;
  while (live_dos.Read(file) == 'x') ++read;
  EXPECT_EQ(read, 96u);
  EXPECT_GE(host.now, Slot(opened, 96, 9600));
  // A byte, a frame or a timer tick is the most a sleep waits for.
  const int wakes = 96 + 1 + static_cast<int>(FrameAt(host.now)) + 2;
  EXPECT_LE(host.sleeps, 2 * wakes);
  EXPECT_LE(host.looks, 6 * wakes);
}

}  // namespace
}  // namespace pc
