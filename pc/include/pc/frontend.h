#pragma once
// What a front-end gives the machine: a clock (the host's, or none for a virtual run),
// keys, and somewhere for frames, port writes and sound to go. The machine calls these
// at its safe points only, on the program's one thread.
#include <cstddef>
#include <cstdint>

#include "pc/clock.h"

namespace pc {

class Keyboard;
struct DisplayState;

class Frontend {
 public:
  virtual ~Frontend() = default;

  // A live front-end runs the machine on the host's monotonic clock; otherwise the
  // clock is virtual and moves only while the program waits.
  virtual bool LiveClock() const { return false; }
  // Live: nanoseconds since the machine started.
  virtual TimeNs HostNow() { return 0; }
  // Live: block until `deadline` (host clock) or until input arrives, whichever is first.
  virtual void Sleep(TimeNs /*deadline*/) {}

  // Put the keys that have arrived by `now` into the keyboard.
  virtual void PollInput(TimeNs /*now*/, Keyboard& /*keyboard*/) {}
  // Virtual runs: when the next input will arrive (kNever when no more will).
  virtual TimeNs NextInputTime() const { return kNever; }
  // Asked every few milliseconds while a pack is opened, listed or read: work that takes
  // the host's time but none of a virtual clock's. A front-end may end it (and the run) as
  // Ctrl-Break does by pressing it here.
  virtual void WorkGoesOn(Keyboard& /*keyboard*/) {}

  // A frame begins: the display state as latched at the end of its retrace.
  virtual void FrameBegins(int64_t /*frame*/, const DisplayState& /*display*/) {}
  // Every port write the program makes; `wide` for a 16-bit write.
  virtual void PortWritten(TimeNs /*now*/, uint16_t /*port*/, uint16_t /*value*/, bool /*wide*/) {}
  // Whether the machine should synthesise sound at all, and where it goes.
  virtual bool WantsSound() const { return false; }
  virtual void Samples(const int16_t* /*samples*/, size_t /*count*/) {}
};

}  // namespace pc
