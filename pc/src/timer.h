#pragma once
// Channel 0 of the programmable interval timer (ports 40h, 43h) and the part of the
// interrupt controller it needs (IRQ 0: mask at 21h, in-service bit, EOI at 20h).
#include <cstdint>

#include "pc/clock.h"

namespace pc {

inline constexpr int64_t kPitHz = 1'193'182;

class IntervalTimer {
 public:
  // Power-on state as the BIOS leaves it: mode 3, divisor 65536 (18.2 Hz).
  IntervalTimer() { Restart(0); }

  void WriteControl(TimeNs now, uint8_t value);
  void WriteChannel0(TimeNs now, uint8_t value);
  uint8_t ReadChannel0(TimeNs now);

  // When channel 0's output next raises IRQ 0 (kNever while stopped).
  TimeNs NextTick() const { return next_tick_; }
  // Consumes every tick due by `now`; true when at least one was. Ticks that pass while
  // IRQ 0 is still pending merge into one, as the PIT does not queue.
  bool TakeTicks(TimeNs now);
  uint32_t Divisor() const { return divisor_ == 0 ? 65536u : divisor_; }

 private:
  void Restart(TimeNs now);
  TimeNs TickTime(int64_t n) const;

  uint16_t divisor_ = 0;  // 0 stands for 65536
  uint8_t access_ = 3;    // 1 low byte, 2 high byte, 3 low then high
  bool high_next_ = false;
  uint8_t low_latch_ = 0;
  TimeNs base_ = 0;            // when the current count was loaded
  int64_t ticks_ = 0;          // ticks taken since base_
  TimeNs next_tick_ = kNever;  // kNever while stopped; asked on every port access, so kept
  uint16_t read_latch_ = 0;
  bool read_high_next_ = false;
};

class InterruptController {
 public:
  // The command that ends the interrupt in service.
  static constexpr uint8_t kNonSpecificEoi = 0x20;

  // Ports 20h (commands: end of interrupt) and 21h (the mask).
  void Write(uint16_t port, uint8_t value);
  uint8_t Read(uint16_t port) const;
  void RaiseIrq0() { irq0_requested_ = true; }
  // IRQ 0 can be taken: requested, unmasked and not already in service.
  bool Irq0Deliverable() const { return irq0_requested_ && !(mask_ & 1) && !(in_service_ & 1); }
  void AcknowledgeIrq0() {
    irq0_requested_ = false;
    in_service_ |= 1;
  }

 private:
  uint8_t mask_ = 0;
  uint8_t in_service_ = 0;
  bool irq0_requested_ = false;
};

}  // namespace pc
