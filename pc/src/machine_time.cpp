#include "machine_time.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace pc {

namespace {

class LiveTime final : public MachineTime {
 public:
  explicit LiveTime(Clockwork clockwork) : m_(std::move(clockwork)) {}

  TimeNs Now() override { return m_.Host.HostNow(); }

  // A wake-up on the host's clock can be late by more than the VGA's 64 us retrace, so a
  // live machine keeps the retrace open for a millisecond: the program's register writes
  // in it still land before the frame is taken up.
  TimeNs RetraceLength() const override { return 1'000'000; }

  // A live run that fell this far behind (a stopped process, a slow host) skips ahead
  // rather than replaying every frame it missed.
  bool SkipsFramesOver(TimeNs lag) const override { return lag > kMaxLag; }

  // Input wakes the host's sleep instead: it is no event on the clock.
  TimeNs NextInputTime() const override { return kNever; }

  // The front-end's sleep ends when input arrives, so a break is seen at once.
  void WaitUntil(TimeNs deadline, bool until_break) override {
    for (;;) {
      m_.Sync();
      if (m_.Now >= deadline || (until_break && m_.Keys.BreakPending())) return;
      m_.Host.Sleep(std::min(deadline, m_.NextEventTime()));
    }
  }

  void WaitForEvent(TimeNs next) override { m_.Host.Sleep(next); }

  // Bus time runs the machine ahead of the host, which does a burst of port accesses in
  // far less time than a PC's bus: the chip still hears the writes spread as on a PC, and
  // the host's clock catches up at the next wait (a safe point never steps back). A
  // machine that got more than kMaxLead ahead waits for the host here, as the bus would
  // have held the processor.
  void BusTimePassed() override {
    if (m_.Now - m_.Host.HostNow() > kMaxLead) m_.Host.Sleep(m_.Now);
  }

 private:
  static constexpr TimeNs kMaxLag = 250'000'000;
  static constexpr TimeNs kMaxLead = 1'000'000;
  Clockwork m_;
};

class VirtualTime final : public MachineTime {
 public:
  explicit VirtualTime(Clockwork clockwork) : m_(std::move(clockwork)) {}

  // The clock moves only with the program's waits and its bus cycles.
  TimeNs Now() override { return m_.Now; }
  TimeNs RetraceLength() const override { return kRetraceNs; }
  bool SkipsFramesOver(TimeNs /*lag*/) const override { return false; }
  TimeNs NextInputTime() const override { return m_.Host.NextInputTime(); }

  void WaitUntil(TimeNs deadline, bool until_break) override {
    m_.AdvanceTo(deadline, until_break);
  }

  void WaitForEvent(TimeNs next) override {
    if (next == kNever) throw std::logic_error("key wait with nothing left to happen");
    m_.AdvanceTo(next, false);
  }

  void BusTimePassed() override {}

 private:
  Clockwork m_;
};

}  // namespace

std::unique_ptr<MachineTime> MachineTime::For(Clockwork clockwork) {
  if (clockwork.Host.LiveClock()) return std::make_unique<LiveTime>(std::move(clockwork));
  return std::make_unique<VirtualTime>(std::move(clockwork));
}

}  // namespace pc
