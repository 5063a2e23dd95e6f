#include "timer.h"

#include "port_bus.h"

namespace pc {

TimeNs IntervalTimer::TickTime(int64_t n) const {
  return base_ + static_cast<TimeNs>(static_cast<__int128>(n) * Divisor() * kNsPerSecond / kPitHz);
}

void IntervalTimer::Restart(TimeNs now) {
  base_ = now;
  ticks_ = 0;
  next_tick_ = TickTime(1);
}

void IntervalTimer::WriteControl(TimeNs now, uint8_t value) {
  const int channel = value >> 6;
  if (channel != 0) return;  // channels 1 and 2 are not wired to anything here
  const uint8_t access = (value >> 4) & 3;
  if (access == 0) {  // counter latch command
    const int64_t period = Divisor();
    const int64_t clocks =
        static_cast<int64_t>(static_cast<__int128>(now - base_) * kPitHz / kNsPerSecond);
    read_latch_ = static_cast<uint16_t>(period - clocks % period);
    read_high_next_ = false;
    return;
  }
  access_ = access;
  high_next_ = false;
  // A new mode word stops the count until the new divisor is written.
  next_tick_ = kNever;
}

void IntervalTimer::WriteChannel0(TimeNs now, uint8_t value) {
  if (access_ == 3 && !high_next_) {
    low_latch_ = value;
    high_next_ = true;
    return;
  }
  if (access_ == 1) {
    divisor_ = value;
  } else if (access_ == 2) {
    divisor_ = static_cast<uint16_t>(value << 8);
  } else {
    divisor_ = static_cast<uint16_t>(value << 8 | low_latch_);
    high_next_ = false;
  }
  Restart(now);
}

uint8_t IntervalTimer::ReadChannel0(TimeNs /*now*/) {
  const uint8_t byte = read_high_next_ ? read_latch_ >> 8 : read_latch_ & 0xFF;
  read_high_next_ = !read_high_next_;
  return byte;
}

bool IntervalTimer::TakeTicks(TimeNs now) {
  if (next_tick_ > now) return false;
  const int64_t period_clocks = Divisor();
  const int64_t clocks =
      static_cast<int64_t>(static_cast<__int128>(now - base_) * kPitHz / kNsPerSecond);
  ticks_ = clocks / period_clocks;
  while (TickTime(ticks_ + 1) <= now) ++ticks_;
  while (ticks_ > 0 && TickTime(ticks_) > now) --ticks_;
  next_tick_ = TickTime(ticks_ + 1);
  return true;
}

void InterruptController::Write(uint16_t port, uint8_t value) {
  if (port == port::kPicMask) {
    mask_ = value;
  } else if (port == port::kPicCommand && (value & 0xE0) == kNonSpecificEoi) {
    // Bits 7-5 = 001: a non-specific EOI. Only IRQ 0 is ever in service here.
    in_service_ &= static_cast<uint8_t>(~1);
  }
}

uint8_t InterruptController::Read(uint16_t port) const {
  return port == port::kPicMask ? mask_ : 0;
}

}  // namespace pc
