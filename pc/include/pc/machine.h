#pragma once
// The emulated PC: video memory, the port bus and its devices, interrupts, the BIOS,
// DOS and the runtime. Every service the program calls is a safe point: on entry the
// machine brings its devices up to the clock (a due timer interrupt, a due frame, the
// chip's samples), so interrupts run between two service calls of the program and
// never on another thread. A port access also holds the bus for kPortAccessNs of machine
// time, and what fell due meanwhile is handled as it ends.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/frontend.h"
#include "pc/keyboard.h"
#include "pc/line_speed.h"
#include "pc/port_bus.h"
#include "pc/services.h"
#include "pc/sound.h"
#include "pc/timer.h"
#include "pc/vga_crtc.h"

namespace pc {

struct MachineConfig {
  std::filesystem::path Root = "/";    // host directory that is drive C:
  std::filesystem::path Cwd;           // current at start (empty: the root)
  std::vector<std::string> Arguments;  // the host's arguments; they make the command tail
  bool Opl2Present = true;
};

class Bios;
class HostDisk;
class HostDos;
class MachineConsole;

class Machine final : public Services {
 public:
  Machine(Frontend& frontend, MachineConfig config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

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
  // Where the BIOS (and so the hardware cursor) puts the write position, in cells.
  void SetBiosCursor(uint16_t cell) { crtc_.SetCursorAddress(cell); }
  // The BIOS's tick count since start-up (0040:006Ch).
  uint32_t BiosTicks() const;

  Console& GetConsole() override;
  Dos& GetDos() override;
  Runtime& GetRuntime() override { return runtime_; }

  // --- time ----------------------------------------------------------------------
  TimeNs Now() const { return now_; }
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

  // --- what the front-ends see ---------------------------------------------------
  Keyboard& GetKeyboard() { return keyboard_; }
  const VgaCrtc& Crtc() const { return crtc_; }
  // The user's VGA settings (the monitor options and keys of a front-end), over what
  // the program wrote to the attribute controller and the sequencer: an unset one
  // follows the registers. A mode set leaves them; the next frame shows them.
  void SetVgaOverride(const VgaOverride& settings) { crtc_.SetOverride(settings); }
  const VgaOverride& GetVgaOverride() const { return crtc_.Override(); }
  // The display as the registers stand now (what the next frame would show).
  DisplayState CurrentDisplay() const;
  int64_t FrameCount() const { return next_frame_; }
  uint64_t TimerInterruptsDelivered() const { return interrupts_delivered_; }
  const IntervalTimer& Pit() const { return pit_; }
  SoundOutput& Sound() { return *sound_; }
  // The host directory behind DOS's current directory (where a page's dropped files go).
  std::filesystem::path CurrentHostDirectory() const;
  // What the console wrote since the screen was last cleared (CP437 bytes, its last
  // 4 KiB): the program's last words, for a front-end whose screen is no text.
  const std::string& ConsoleTranscript() const;
  // Where the program is on the host: the host file it opened as a text file (what it
  // shows) until it draws through the console again, the current host directory
  // otherwise. Each change is told to the front-end (Frontend::HostPlaceChanged).
  const std::filesystem::path& HostPlace() const { return host_place_; }
  // The last 128 bytes (all of a shorter file) of the text file at HostPlace as the machine
  // read them at its open, through the file itself: where a picture's SAUCE record is,
  // for a member of a pack too. Empty while the program is in its directory.
  std::span<const uint8_t> ViewedFileTail() const { return viewed_tail_; }
  // For the machine's DOS and console: a text file opened; the program back in its
  // directory (it changed it, or draws its own screen).
  void NoteTextFileOpened(const std::filesystem::path& host_path, std::span<const uint8_t> tail);
  void NoteInDirectory();

  // The line speed of the DOS view's text files, in baud: at N baud the file being read
  // arrives at N / 10 bytes a second from its open, and the program's read of a byte not
  // yet there waits for it as any machine wait does. 0 is off (the default): no waits.
  // Up to kMaxLineSpeed; a change while a file loads holds from that moment for the
  // rest of it (line_pacing.h). A front-end may call these at any time, from its input
  // poll too.
  void SetLineSpeed(uint32_t baud);
  uint32_t LineSpeed() const;
  // The file now loading arrives at once from here on; the next one is paced again.
  void FinishPacing();
  LineTransfer Transfer() const;

 private:
  // How time passes: on the host's clock for a live front-end, or on a virtual clock
  // that moves only while the program waits. Chosen once at construction; every
  // difference between a live and a virtual run is one of its operations
  // (machine_time.h).
  class Time;
  class LiveTime;
  class VirtualTime;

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

  Frontend& frontend_;
  std::unique_ptr<Time> time_;
  std::array<uint8_t, kVideoMemorySize> video_{};
  std::array<CodePointer, 256> vectors_{};
  bool interrupts_enabled_ = true;
  bool in_sync_ = false;
  bool stepping_ = false;  // AdvanceTo is stepping from event to event
  TimeNs now_ = 0;
  int64_t next_frame_ = 1;  // frame 0 begins at power-on
  TimeNs next_frame_start_ = FrameStart(1);
  uint64_t interrupts_delivered_ = 0;
  std::filesystem::path host_place_;
  std::vector<uint8_t> viewed_tail_;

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
