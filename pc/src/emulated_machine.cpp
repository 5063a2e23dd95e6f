// The machine's clock, its port routing and its wiring. Ports go through a bus on which
// each device's ports are claimed as the machine wires it in (ClaimPorts, which reads as
// the I/O map): one list says who answers where, and a port nobody claimed floats.
#include "emulated_machine.h"

#include <algorithm>
#include <chrono>

#include "bios.h"
#include "disk/host_arguments.h"
#include "disk/host_disk.h"
#include "host_dos.h"
#include "machine_console.h"
#include "machine_time.h"
#include "sound.h"

namespace pc {

std::unique_ptr<Machine> MakeMachine(Frontend& frontend, MachineConfig config) {
  return std::make_unique<EmulatedMachine>(frontend, std::move(config));
}

std::string CommandTailFor(const MachineConfig& config) {
  return CommandTailOf(HostDisk(config.Root), config.Arguments, config.Cwd);
}

EmulatedMachine::EmulatedMachine(Frontend& frontend, MachineConfig config)
    : frontend_(frontend),
      time_(MachineTime::For(
          {.Host = frontend,
           .Now = now_,
           .Keys = keyboard_,
           .Sync = [this] { Sync(); },
           .NextEventTime = [this] { return NextEventTime(); },
           .AdvanceTo = [this](TimeNs t, bool until_break) { AdvanceTo(t, until_break); }})),
      crtc_(time_->RetraceLength()),
      bios_(std::make_unique<Bios>(crtc_, video_, pic_)),
      sound_(std::make_unique<SoundOutput>(frontend, config.Opl2Present)),
      disk_(std::make_unique<HostDisk>(config.Root, ArchiveLimits{}, PackStopCheck())),
      console_(std::make_unique<MachineConsole>(
          ConsoleParts{.Video = video_.data(),
                       .Crtc = crtc_,
                       .Keys = keyboard_,
                       .Sound = *sound_,
                       .Exit = runtime_,
                       .Now = now_,
                       .Sync = [this] { Sync(); },
                       .VideoBios = [this](Registers& r) { VideoBios(r); },
                       .WaitForKey = [this] { WaitForKey(); },
                       .WaitUntilOrBreak = [this](TimeNs deadline) { WaitUntil(deadline, true); },
                       .Viewing = config.Viewing})) {
  if (!config.Cwd.empty()) disk_->SetCurrentFromHost(config.Cwd);
  HostDos::MachineLink link;
  link.SafePoint = [this] {
    Sync();
    console_->CheckBreak();
  };
  link.Now = [this] { return now_; };
  link.WaitFor = [this](const std::function<TimeNs()>& arrival) {
    WaitForArrival(arrival);
    console_->CheckBreak();
  };
  dos_ = std::make_unique<HostDos>(
      runtime_, *disk_, CommandTailOf(*disk_, config.Arguments, config.Cwd), std::move(link));
  dos_->SetViewingObserver(config.Viewing);
  vectors_[kTimerVector] = Bind<&Bios::TimerTick>(bios_.get());
  runtime_.OnTerminate = [this] { interrupts_enabled_ = true; };
  ClaimPorts();
  bios_->SetMode(3);
  frontend_.FrameBegins(0, CurrentDisplay());
}

EmulatedMachine::~EmulatedMachine() = default;

// While a pack is opened, listed or read, the machine goes on as at a text read's safe
// point (frames, music, the front-end's input, where a live quit comes as a Ctrl-Break),
// every 20 ms of the host's time so that the work itself stays cheap. The break stays
// pending: the program meets it at its next console or text call and ends there.
std::function<bool()> EmulatedMachine::PackStopCheck() {
  return [this, last = std::chrono::steady_clock::time_point{}]() mutable {
    if (keyboard_.BreakPending()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(20)) return false;
    last = now;
    frontend_.WorkGoesOn(keyboard_);
    if (dos_) {
      Sync();
    } else if (frontend_.LiveClock()) {
      // The command line, read before the machine runs: only the input is looked at, and
      // only on a live clock (a virtual one has no time passing to wait on).
      frontend_.PollInput(now_, keyboard_);
    }
    return keyboard_.BreakPending();
  };
}

void EmulatedMachine::ClaimPorts() {
  bus_.Claim(
      port::kCrtcIndex, [this] { return crtc_.ReadIndex(); },
      [this](uint8_t value) { crtc_.WriteIndex(value); });
  bus_.Claim(
      port::kCrtcData, [this] { return crtc_.ReadData(); },
      [this](uint8_t value) { crtc_.WriteData(value); });
  // Reading the input status also sets the attribute controller's flip-flop to its index.
  bus_.Claim(
      port::kInputStatus,
      [this] {
        crtc_.Attribute().ResetFlipFlop();
        return ReadInputStatus();
      },
      nullptr);
  bus_.Claim(
      port::kAttributeIndex, [this] { return crtc_.Attribute().ReadIndex(); },
      [this](uint8_t value) { crtc_.Attribute().Write(value); });
  bus_.Claim(
      port::kAttributeData, [this] { return crtc_.Attribute().ReadData(); }, nullptr);
  bus_.Claim(
      port::kSequencerIndex, [this] { return crtc_.Sequencer().ReadIndex(); },
      [this](uint8_t value) { crtc_.Sequencer().WriteIndex(value); });
  bus_.Claim(
      port::kSequencerData, [this] { return crtc_.Sequencer().ReadData(); },
      [this](uint8_t value) { crtc_.Sequencer().WriteData(value); });
  bus_.Claim(
      port::kOplIndex, [this] { return sound_->ReadChipStatus(now_); },
      [this](uint8_t value) { sound_->WriteChipIndex(now_, value); });
  bus_.Claim(port::kOplData, nullptr,
             [this](uint8_t value) { sound_->WriteChipData(now_, value); });
  bus_.Claim(
      port::kPitChannel0, [this] { return pit_.ReadChannel0(now_); },
      [this](uint8_t value) { pit_.WriteChannel0(now_, value); });
  bus_.Claim(port::kPitControl, nullptr, [this](uint8_t value) { pit_.WriteControl(now_, value); });
  for (const uint16_t pic_port : {port::kPicCommand, port::kPicMask}) {
    bus_.Claim(
        pic_port, [this, pic_port] { return pic_.Read(pic_port); },
        [this, pic_port](uint8_t value) { pic_.Write(pic_port, value); });
  }
}

Console& EmulatedMachine::GetConsole() {
  return *console_;
}
Dos& EmulatedMachine::GetDos() {
  return *dos_;
}

const std::string& EmulatedMachine::ConsoleTranscript() const {
  return console_->Transcript();
}

void EmulatedMachine::FinishSound() {
  sound_->RenderTo(now_);
}

void EmulatedMachine::SetLineSpeed(uint32_t baud) {
  dos_->Line().SetSpeed(std::min(baud, kMaxLineSpeed), now_);
}
uint32_t EmulatedMachine::LineSpeed() const {
  return dos_->Line().Speed();
}
void EmulatedMachine::FinishPacing() {
  dos_->Line().Finish();
}
LineTransfer EmulatedMachine::Transfer() const {
  return dos_->Line().Transfer();
}

uint32_t EmulatedMachine::BiosTicks() const {
  return bios_->Ticks();
}

std::filesystem::path EmulatedMachine::CurrentHostDirectory() const {
  return disk_->CurrentHostDirectory();
}

// The frame's latch: the start address and the preset row scan are taken up together, at
// the end of the retrace, so the coarse and the fine position never drift apart.
DisplayState EmulatedMachine::TakeUpFrame(int64_t frame) const {
  return crtc_.DisplayOf(video_.data(), frame);
}

DisplayState EmulatedMachine::CurrentDisplay() const {
  return crtc_.DisplayOf(video_.data(), next_frame_ - 1);
}

// --- time ------------------------------------------------------------------------

TimeNs EmulatedMachine::NextEventTime() const {
  return std::min({next_frame_start_, pit_.NextTick(), time_->NextInputTime()});
}

// While the machine steps through what fell due during a wait, what runs in those events
// (a timer handler, above all) runs at their own times: the host's clock, which a late
// wake-up left ahead of them, is read again only once the stepping is done. Otherwise a
// handler's writes would land when the host woke, and the chip would hear them late.
TimeNs EmulatedMachine::ClockNow() {
  return stepping_ ? now_ : time_->Now();
}

void EmulatedMachine::Sync() {
  if (in_sync_) return;
  const TimeNs t = ClockNow();
  if (t > now_) {
    AdvanceTo(t);
    return;
  }
  ProcessDue();
}

void EmulatedMachine::AdvanceTo(TimeNs t, bool until_break) {
  FlagRestore stepping(stepping_, true);
  if (time_->SkipsFramesOver(t - now_) && FrameAt(t) > next_frame_) {
    next_frame_ = FrameAt(t);
    next_frame_start_ = FrameStart(next_frame_);
  }
  // Event to event. A front-end that names an input time and then delivers nothing at
  // it would name the same time again: that ends the stepping instead of looping.
  for (TimeNs previous = -1;;) {
    if (until_break && keyboard_.BreakPending()) return;
    const TimeNs next = NextEventTime();
    if (next > t || next == previous) break;
    previous = next;
    now_ = std::max(now_, next);
    ProcessDue();
  }
  now_ = std::max(now_, t);
  ProcessDue();
}

void EmulatedMachine::ProcessDue() {
  if (in_sync_) return;
  {
    FlagRestore guard(in_sync_, true);
    frontend_.PollInput(now_, keyboard_);
    while (next_frame_start_ <= now_) {
      const int64_t frame = next_frame_++;
      const TimeNs start = next_frame_start_;
      next_frame_start_ = FrameStart(next_frame_);
      sound_->RenderCompleteTo(start);
      frontend_.FrameBegins(frame, TakeUpFrame(frame));
    }
    if (pit_.TakeTicks(now_)) pic_.RaiseIrq0();
  }
  // A tick that fell due while the handler ran is pending at its return and is taken
  // at once. (A handler longer than the timer's period would never let the program run
  // again, as on a PC; the player's take a few milliseconds of a 20 ms period at most.)
  while (interrupts_enabled_ && pic_.Irq0Deliverable()) DeliverTimerInterrupt();
}

void EmulatedMachine::DeliverTimerInterrupt() {
  pic_.AcknowledgeIrq0();
  ++interrupts_delivered_;
  // The processor clears IF on entry; IRET puts the flags back.
  FlagRestore flags(interrupts_enabled_, false);
  vectors_[kTimerVector]();
}

void EmulatedMachine::EnableInterrupts() {
  interrupts_enabled_ = true;
  Sync();
}

// A wait follows the host's clock even when a handler run from the stepping makes it
// (the stepping's own clock would never move for it).
void EmulatedMachine::WaitUntil(TimeNs deadline, bool until_break) {
  FlagRestore on_the_host_clock(stepping_, false);
  time_->WaitUntil(deadline, until_break);
}

// Step by step, up to the next event at most, so a change of the line speed that comes
// with an event (a key of the front-end's) is taken up: a live host still sleeps to the
// next event as any wait does.
void EmulatedMachine::WaitForArrival(const std::function<TimeNs()>& arrival) {
  FlagRestore on_the_host_clock(stepping_, false);
  for (;;) {
    Sync();
    const TimeNs t = arrival();
    if (now_ >= t || keyboard_.BreakPending()) return;
    const TimeNs step = std::min(t, NextEventTime());
    // An input time that never moves on is no step: then the wait goes to t at once.
    WaitUntil(step > now_ ? step : t, true);
  }
}

void EmulatedMachine::WaitForKey() {
  FlagRestore on_the_host_clock(stepping_, false);
  for (;;) {
    Sync();
    if (!keyboard_.Empty()) return;
    time_->WaitForEvent(NextEventTime());
  }
}

// --- ports -----------------------------------------------------------------------

bool EmulatedMachine::Due() const {
  return now_ >= NextEventTime() || (interrupts_enabled_ && pic_.Irq0Deliverable());
}

void EmulatedMachine::BeginBusCycle() {
  if (in_sync_) return;
  const TimeNs t = ClockNow();
  if (t > now_) {
    AdvanceTo(t);
  } else if (Due()) {
    ProcessDue();
  }
}

// Compared with the next event first: most accesses have nothing to hand on.
void EmulatedMachine::EndBusCycle() {
  now_ += kPortAccessNs;
  time_->BusTimePassed();
  if (Due()) ProcessDue();
}

uint8_t EmulatedMachine::In8(uint16_t port) {
  BeginBusCycle();
  const uint8_t value = bus_.Read(port);
  EndBusCycle();
  return value;
}

void EmulatedMachine::Out8(uint16_t port, uint8_t value) {
  BeginBusCycle();
  frontend_.PortWritten(now_, port, value, false);
  bus_.Write(port, value);
  EndBusCycle();
}

// The devices here are 8-bit ones: the OPL2's card, and the VGA's CRT controller, whose
// index and data are two byte ports, as on the EGA the index/data word write was made
// for. The bus controller splits the word into two 8-bit cycles, the low byte to `port`,
// then the high byte to port + 1: a frame that begins between them sees only the first,
// and no interrupt comes between them, as they are one instruction.
void EmulatedMachine::Out16(uint16_t port, uint16_t value) {
  BeginBusCycle();
  frontend_.PortWritten(now_, port, value, true);
  bus_.Write(port, static_cast<uint8_t>(value & 0xFF));
  {
    FlagRestore one_instruction(interrupts_enabled_, false);
    EndBusCycle();
  }
  bus_.Write(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
  EndBusCycle();
}

uint8_t EmulatedMachine::ReadInputStatus() {
  const TimeNs at = crtc_.StatusReadTime(now_);
  if (at > now_) WaitUntil(at);
  return crtc_.ReadInputStatus(at);
}

// --- BIOS ------------------------------------------------------------------------

void EmulatedMachine::VideoBios(Registers& r) {
  Sync();
  bios_->VideoService(r);
}

}  // namespace pc
