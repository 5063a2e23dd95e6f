#pragma once
// The emulated PC behind pc::Machine: video memory, the port bus and its devices,
// interrupts, the BIOS, DOS and the runtime. Every service the program calls is a safe
// point: on entry the machine brings its devices up to the clock (a due timer interrupt, a
// due frame, the chip's samples), so interrupts run between two service calls of the
// program and never on another thread. A port access also holds the bus for
// kPortAccessNs of machine time, and what fell due meanwhile is handled as it ends.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "pc/clock.h"
#include "pc/frontend.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/services.h"
#include "port_bus.h"
#include "timer.h"
#include "vga_crtc.h"

namespace pc {

class Bios;
class HostDisk;
class HostDos;
class MachineConsole;
class MachineTime;
class SoundOutput;

class EmulatedMachine final : public Machine, public Services {
 public:
  EmulatedMachine(Frontend& frontend, MachineConfig config);
  ~EmulatedMachine() override;
  EmulatedMachine(const EmulatedMachine&) = delete;
  EmulatedMachine& operator=(const EmulatedMachine&) = delete;

  // --- what the program sees (Services) --------------------------------------------
  uint8_t* VideoMemory() override { return video_.data(); }
  const uint8_t* VideoMemory() const { return video_.data(); }

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  void Out16(uint16_t port, uint16_t value) override;

  CodePointer GetVector(uint8_t vector) const override { return vectors_[vector]; }
  void SetVector(uint8_t vector, CodePointer handler) override { vectors_[vector] = handler; }
  void DisableInterrupts() override { interrupts_enabled_ = false; }
  void EnableInterrupts() override;
  bool InterruptsEnabled() const { return interrupts_enabled_; }

  void VideoBios(Registers& r) override;
  // The BIOS's tick count since start-up (0040:006Ch).
  uint32_t BiosTicks() const;

  Console& GetConsole() override;
  Dos& GetDos() override;
  Runtime& GetRuntime() override { return runtime_; }

  // --- what the front-ends see (Machine) ------------------------------------------
  Services& Program() override { return *this; }
  DisplayState CurrentDisplay() const override;
  int64_t FramesBegun() const override { return next_frame_; }
  TimeNs Now() const override { return now_; }
  void FinishSound() override;
  void SetVgaOverride(const VgaOverride& settings) override { crtc_.SetOverride(settings); }
  const VgaOverride& GetVgaOverride() const { return crtc_.Override(); }
  void SetLineSpeed(uint32_t baud) override;
  uint32_t LineSpeed() const override;
  void FinishPacing() override;
  LineTransfer Transfer() const override;
  std::filesystem::path CurrentHostDirectory() const override;
  const std::string& ConsoleTranscript() const override;

  // --- time ----------------------------------------------------------------------
  // Brings the devices up to the clock (a live clock is read first).
  void Sync();
  // Waits until `deadline`, handling whatever becomes due on the way; with `until_break`
  // a Ctrl-Break ends the wait the moment it arrives.
  void WaitUntil(TimeNs deadline, bool until_break = false);
  // Waits until the keyboard has a key (or a Ctrl-Break).
  void WaitForKey();
  // Waits until the time `arrival` names, asked again after every event on the way;
  // a Ctrl-Break ends the wait the moment it arrives.
  void WaitForArrival(const std::function<TimeNs()>& arrival);

  // --- the devices, for the machine's own tests --------------------------------------
  Keyboard& GetKeyboard() { return keyboard_; }
  const VgaCrtc& Crtc() const { return crtc_; }
  uint64_t TimerInterruptsDelivered() const { return interrupts_delivered_; }
  const IntervalTimer& Pit() const { return pit_; }
  SoundOutput& Sound() { return *sound_; }

 private:
  // Steps the clock to `t`, event by event; with `until_break` it stops at the event that
  // brings a Ctrl-Break.
  void AdvanceTo(TimeNs t, bool until_break = false);
  // The host's clock, or the machine's own while it steps through what fell due.
  TimeNs ClockNow();
  void ProcessDue();
  void DeliverTimerInterrupt();
  TimeNs NextEventTime() const;
  // Whether a safe point now has anything to do: an event fallen due, or a pending timer
  // interrupt that may be taken.
  bool Due() const;
  // A port access's bus cycle: it begins at a safe point and holds the bus for
  // kPortAccessNs; whatever falls due meanwhile is handled as it ends.
  void BeginBusCycle();
  void EndBusCycle();
  // The drive's check whether pack work should stop: the break.
  std::function<bool()> PackStopCheck();
  void ClaimPorts();
  uint8_t ReadInputStatus();
  // What frame `frame` shows, taken up as it begins.
  DisplayState TakeUpFrame(int64_t frame) const;

  Frontend& frontend_;
  std::unique_ptr<MachineTime> time_;
  std::array<uint8_t, kVideoMemorySize> video_{};
  std::array<CodePointer, 256> vectors_{};
  bool interrupts_enabled_ = true;
  bool in_sync_ = false;
  bool stepping_ = false;  // AdvanceTo is stepping from event to event
  TimeNs now_ = 0;
  int64_t next_frame_ = 1;  // frame 0 begins at power-on
  TimeNs next_frame_start_ = FrameStart(1);
  uint64_t interrupts_delivered_ = 0;

  VgaCrtc crtc_;
  IntervalTimer pit_;
  InterruptController pic_;
  Keyboard keyboard_;
  Runtime runtime_;
  PortBus bus_;
  std::unique_ptr<Bios> bios_;
  std::unique_ptr<SoundOutput> sound_;
  std::unique_ptr<HostDisk> disk_;
  std::unique_ptr<HostDos> dos_;
  std::unique_ptr<MachineConsole> console_;
};

}  // namespace pc
