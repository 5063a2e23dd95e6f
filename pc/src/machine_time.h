#pragma once
// How time passes for the machine, chosen once when it is built: LiveTime runs it on the
// host's monotonic clock (a live front-end), VirtualTime on a clock that moves only while
// the program waits (headless runs and tests). Every difference between a live and a
// virtual run is one of these operations; the machine itself never asks which it has.
#include <functional>
#include <memory>

#include "pc/clock.h"
#include "pc/frontend.h"
#include "pc/keyboard.h"

namespace pc {

// Restores a flag on every way out of a scope, exceptions included.
class FlagRestore {
 public:
  FlagRestore(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
  ~FlagRestore() { flag_ = saved_; }
  FlagRestore(const FlagRestore&) = delete;
  FlagRestore& operator=(const FlagRestore&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

// What the time seam drives of the machine, handed in when it is built.
struct Clockwork {
  Frontend& Host;
  const TimeNs& Now;  // the machine's clock
  const Keyboard& Keys;
  std::function<void()> Sync;  // a safe point: the devices brought up to the clock
  std::function<TimeNs()> NextEventTime;
  // Steps the clock to a time, event by event; with the flag it stops at a Ctrl-Break.
  std::function<void(TimeNs, bool)> AdvanceTo;
};

class MachineTime {
 public:
  // LiveTime when the front-end has a live clock, VirtualTime otherwise.
  static std::unique_ptr<MachineTime> For(Clockwork clockwork);
  virtual ~MachineTime() = default;

  // The time a safe point brings the machine up to.
  virtual TimeNs Now() = 0;
  // How long before each frame's start the input status reports the retrace.
  virtual TimeNs RetraceLength() const = 0;
  // Whether a step this far ahead skips the frames it passes instead of showing each.
  virtual bool SkipsFramesOver(TimeNs lag) const = 0;
  // The front-end's next input, as an event the clock steps to (kNever: none counts).
  virtual TimeNs NextInputTime() const = 0;
  // Waits until `deadline`, handling whatever becomes due on the way; with `until_break`
  // a Ctrl-Break that arrives ends it.
  virtual void WaitUntil(TimeNs deadline, bool until_break) = 0;
  // Waits for the next event, which is due at `next` (kNever: none is scheduled).
  virtual void WaitForEvent(TimeNs next) = 0;
  // A bus cycle has moved the machine's clock on by kPortAccessNs.
  virtual void BusTimePassed() = 0;
};

}  // namespace pc
