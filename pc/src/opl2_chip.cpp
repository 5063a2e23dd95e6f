// The OPL2's registers, its pins (when each write reaches each slot, and what a write too
// soon does) and its timers; the sound is rendered in opl2_render.cpp.
#include "pc/opl2_chip.h"

#include <algorithm>
#include <bit>

namespace pc {
namespace {

constexpr uint8_t kModOffset[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};

// Register offset (low 5 bits of 20h..F5h) -> channel * 2 + (carrier ? 1 : 0), or -1.
int SlotOf(int offset) {
  const int group = offset >> 3, idx = offset & 7;
  if (group > 2 || idx > 5) return -1;
  return (group * 3 + idx % 3) * 2 + idx / 3;
}

// Low nibble of A0h-C8h -> channel, or -1. The decoder drops a bit of 9-Fh, so 9 and E
// also reach channel 0, A and F channel 1, B channel 2; C and D reach nothing.
int ChannelOf(int nibble) {
  constexpr int8_t kChannel[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2, -1, -1, 0, 1};
  return kChannel[nibble & 15];
}

// The bus's decode strobe opens at the first slot-clock edge at least 5 master clocks after
// WR falls (5-8 later, by the divider's phase) and stays open 8 clocks.
constexpr uint64_t StrobeOpens(uint64_t wr) {
  return (wr + 5 + 3) & ~uint64_t{3};
}
constexpr uint64_t StrobeEnds(uint64_t wr) {
  return StrobeOpens(wr) + 8;
}
// A register of 20h and up is taken by its slot no sooner than this after WR.
constexpr uint64_t kSlotWriteDelay = 12;

}  // namespace

int16_t Opl2Chip::DacOutput(int16_t word) {
  // The exponent is the highest bit among 14-9 that differs from the sign.
  const auto magnitude = static_cast<uint32_t>(word ^ (word >> 15)) & 0x7FFF;
  const int lost = std::max(0, static_cast<int>(std::bit_width(magnitude)) - 9);
  return static_cast<int16_t>((word >> lost) * (1 << lost));
}

Opl2Chip::Opl2Chip() {
  Reset();
}

void Opl2Chip::Reset() {
  ch_ = {};
  op_ = {};
  t1_ = {};
  t2_ = {};
  timer_clock_ = 0;
  csm_count_ = 0;
  r01_ = r08_ = rbd_ = 0;
  address_ = 0;
  any_port_write_ = last_was_data_ = false;
  last_strobe_end_ = 0;
  pending_applies_at_ = 0;
  pending_seq_ = 0;
  write_seq_ = 0;
  writes_.clear();
  next_write_pass_ = UINT64_MAX;
  pass_ = 0;
  eg_flag_ = false;
  eg_ring_ = eg_carry_ = eg_step_bits_ = 0;
  eg_low2_ = 0;
  noise_ = 0;
  carried_ = 0;
  cymbal_phase_ = 0;
  for (int slot = 0; slot < 18; ++slot) UpdateOperator(slot);
}

uint8_t Opl2Chip::ReadStatus() const {
  uint8_t s = 0x06;
  if (t1_.flag) s |= 0x40;
  if (t2_.flag) s |= 0x20;
  if (t1_.flag || t2_.flag) s |= 0x80;
  return s;
}

int Opl2Chip::SlotIndex(int slot) {
  const int offset = kModOffset[slot / 2] + 3 * (slot & 1);
  return (offset >> 3) * 6 + (offset & 7);
}

// The registers the internal strobe writes at once: 01h-08h and BDh. 08h and BDh are also
// read by each slot at its clock (ApplyToSlot).
void Opl2Chip::WriteGlobal(uint8_t reg, uint8_t value) {
  switch (reg) {
    case 0x01:
      r01_ = value;
      return;
    case 0x02:
      t1_.preset = value;
      return;
    case 0x03:
      t2_.preset = value;
      return;
    case 0x04: {
      if (ClearFlags(value)) {
        t1_.flag = t2_.flag = false;
        return;
      }
      t1_.masked = MaskTimer1(value);
      t2_.masked = MaskTimer2(value);
      if (t1_.masked) t1_.flag = false;
      if (t2_.masked) t2_.flag = false;
      const bool start1 = RunTimer1(value), start2 = RunTimer2(value);
      if (start1 && !t1_.running) {
        t1_.counter = t1_.preset;
        // Starting timer 1 sends the same strobe as its overflow.
        if (CompositeSine(r08_)) AddCsmPulse(timer_clock_);
      }
      if (start2 && !t2_.running) t2_.counter = t2_.preset;
      t1_.running = start1;
      t2_.running = start2;
      return;
    }
    case 0x08:
      r08_ = value;
      return;
    case 0xBD:
      rbd_ = value;
      return;
    default:
      return;
  }
}

void Opl2Chip::AddCsmPulse(uint64_t sample) {
  if (csm_count_ == csm_pulses_.size()) {
    std::copy(csm_pulses_.begin() + 1, csm_pulses_.end(), csm_pulses_.begin());
    --csm_count_;
  }
  csm_pulses_[csm_count_++] = sample;
}

bool Opl2Chip::IsGlobal(uint8_t reg) {
  return reg < 0x20 || reg == 0xBD;
}

void Opl2Chip::WriteRegister(uint8_t reg, uint8_t value) {
  if (IsGlobal(reg)) {
    WriteGlobal(reg, value);
    if (reg == 0x08 || reg == 0xBD) {
      for (int slot = 0; slot < 18; ++slot) ApplyToSlot(slot, reg, value);
    }
    return;
  }
  const int group = reg & 0xF0;
  if (group == 0xA0 || group == 0xB0 || group == 0xC0) {
    const int ch = ChannelOf(reg);
    if (ch < 0) return;
    ApplyToSlot(2 * ch, reg, value);
    ApplyToSlot(2 * ch + 1, reg, value);
    return;
  }
  if (reg < 0x20 || group == 0xD0) return;
  const int slot = SlotOf(reg & 0x1F);
  if (slot < 0) return;
  // Without 01h bit 5 a waveform write is dropped and the operator keeps its waveform.
  if ((reg & 0xE0) == 0xE0 && !WaveSelectEnable(r01_)) return;
  ApplyToSlot(slot, reg, value);
}

void Opl2Chip::ApplyToSlot(int slot, uint8_t reg, uint8_t value) {
  Operator& op = op_[slot];
  if (reg == 0x08) {
    op.r08 = value;
  } else if (reg == 0xBD) {
    op.rbd = value;
    return;  // depths are looked up as each sample is rendered
  } else if ((reg & 0xF0) >= 0xA0 && (reg & 0xF0) <= 0xC0) {
    switch (reg & 0xF0) {
      case 0xA0:
        op.fnum = static_cast<uint16_t>((op.fnum & 0x300) | value);
        break;
      case 0xB0:
        op.fnum = static_cast<uint16_t>((op.fnum & 0xFF) | FNumberHigh(value));
        op.block = Block(value);
        // Only latched: the slot compares it with its stage when it next runs, so a
        // key-off and key-on between the same two samples are no re-key.
        op.key = KeyOn(value);
        break;
      default:
        op.fb = Feedback(value);
        op.additive = Additive(value);
        return;
    }
  } else {
    switch (reg & 0xE0) {
      case 0x20:
        op.am = TremoloOn(value);
        op.vib = VibratoOn(value);
        op.egt = HoldAtSustain(value);
        op.ksr = FullKeyScaleRate(value);
        op.mult = Multiple(value);
        break;
      case 0x40:
        op.ksl = KeyScaleLevel(value);
        op.tl = TotalLevel(value);
        break;
      case 0x60:
        op.ar = AttackRate(value);
        op.dr = DecayRate(value);
        break;
      case 0x80:
        op.sl = SustainLevel(value);
        op.rr = ReleaseRate(value);
        break;
      case 0xE0:
        op.wave = Waveform(value);
        return;
      default:
        return;
    }
  }
  UpdateOperator(slot);
}

// ---- the pins ----

void Opl2Chip::WritePort(uint64_t mclk, bool data_port, uint8_t value) {
  // One data latch serves both ports: a write that comes while the last one's strobe is
  // still open changes what that strobe decodes.
  const bool overlaps = any_port_write_ && mclk <= last_strobe_end_;
  if (overlaps && !last_was_data_) {
    address_ = value;  // the address decodes as this byte
  } else if (overlaps && pending_seq_ != 0) {
    // The data the last strobe wrote is this byte instead.
    for (SlotWrite& w : writes_) {
      if (w.seq == pending_seq_) w.value = value;
    }
    if (IsGlobal(address_)) WriteRegister(address_, value);
  }
  any_port_write_ = true;
  last_strobe_end_ = StrobeEnds(mclk);
  last_was_data_ = data_port;
  // The address strobe cancels a register write still waiting for its slot; a data write
  // replaces its data.
  if (pending_applies_at_ > (data_port ? mclk : StrobeOpens(mclk))) DropPendingWrite();
  pending_applies_at_ = 0;
  pending_seq_ = 0;
  if (!data_port) {
    address_ = value;
    return;
  }
  QueueWrite(mclk, address_, value);
}

void Opl2Chip::DropPendingWrite() {
  std::erase_if(writes_, [this](const SlotWrite& w) { return w.seq == pending_seq_; });
  next_write_pass_ = UINT64_MAX;
  for (const SlotWrite& w : writes_) next_write_pass_ = std::min(next_write_pass_, w.pass);
}

void Opl2Chip::QueueWrite(uint64_t mclk, uint8_t reg, uint8_t value) {
  pending_seq_ = ++write_seq_;
  pending_applies_at_ = 0;
  auto queue = [&](int slot, uint64_t pass) {
    writes_.push_back({std::max(pass, pass_), write_seq_, static_cast<uint8_t>(slot), reg, value});
    next_write_pass_ = std::min(next_write_pass_, writes_.back().pass);
  };
  if (IsGlobal(reg)) {
    // Written by the strobe; each slot whose clock comes after it reads it that sample.
    WriteGlobal(reg, value);
    if (reg != 0x08 && reg != 0xBD) return;
    const uint64_t strobe = StrobeOpens(mclk);
    for (int slot = 0; slot < 18; ++slot) {
      const uint64_t clock = 4 * static_cast<uint64_t>(SlotIndex(slot));
      queue(slot, strobe < clock ? 0 : (strobe - clock) / kClocksPerSample + 1);
    }
    return;
  }
  // 20h and up wait as one pending pair for the clock of their target, 12 or more master
  // clocks after WR: an operator's index, or channel n's index n.
  const int group = reg & 0xF0;
  const bool channel = group == 0xA0 || group == 0xB0 || group == 0xC0;
  int target = -1;
  if (channel) {
    target = ChannelOf(reg);
  } else if (reg >= 0x20 && group != 0xD0) {
    target = SlotOf(reg & 0x1F);
    if ((reg & 0xE0) == 0xE0 && !WaveSelectEnable(r01_)) target = -1;
  }
  if (target < 0) return;
  const uint64_t index = static_cast<uint64_t>(channel ? target : SlotIndex(target));
  const uint64_t earliest = mclk + kSlotWriteDelay;
  uint64_t pass =
      earliest <= 4 * index ? 0 : (earliest - 4 * index + kClocksPerSample - 1) / kClocksPerSample;
  pass = std::max(pass, pass_);
  pending_applies_at_ = pass * kClocksPerSample + 4 * index;
  if (!channel) {
    // The slot reads its registers before the new value is stored: a sample later.
    queue(target, pass + 1);
    return;
  }
  // The channel's store is read by the carrier later in the same sample; channels 0-2's
  // modulators come before their store in the pass, so they see it a sample later.
  queue(2 * target + 1, pass);
  queue(2 * target, target < 3 ? pass + 1 : pass);
}

void Opl2Chip::ApplyDueWrites() {
  if (next_write_pass_ > pass_) return;
  next_write_pass_ = UINT64_MAX;
  size_t kept = 0;
  for (size_t i = 0; i < writes_.size(); ++i) {
    const SlotWrite w = writes_[i];
    if (w.pass <= pass_) {
      ApplyToSlot(w.slot, w.reg, w.value);
    } else {
      writes_[kept++] = w;
      next_write_pass_ = std::min(next_write_pass_, w.pass);
    }
  }
  writes_.resize(kept);
}

// ---- timers ----

void Opl2Chip::TickTimers(uint64_t to) {
  if (to <= timer_clock_) return;
  const uint64_t before = timer_clock_;
  timer_clock_ = to;
  // Timer 1 ticks at the end of every fourth sample, timer 2 of every sixteenth.
  auto tick = [](Timer& t, uint64_t ticks) {
    if (!t.running || ticks == 0) return false;
    const uint64_t to_overflow = 256u - t.counter;
    if (ticks < to_overflow) {
      t.counter = static_cast<uint8_t>(t.counter + ticks);
      return false;
    }
    const uint64_t period = 256u - t.preset;
    t.counter = static_cast<uint8_t>(t.preset + (ticks - to_overflow) % period);
    if (!t.masked) t.flag = true;
    return true;
  };
  if (CompositeSine(r08_) && t1_.running) {
    // Each overflow keys every slot on the sample after it: tick by tick.
    for (uint64_t next = (before / 4 + 1) * 4; next <= to; next += 4) {
      if (tick(t1_, 1)) AddCsmPulse(next);
    }
  } else {
    tick(t1_, to / 4 - before / 4);
  }
  tick(t2_, to / 16 - before / 16);
}

void Opl2Chip::RunTimersTo(uint64_t sample) {
  TickTimers(sample);
}

void Opl2Chip::AdvanceTimersOnly(size_t count) {
  pass_ += count;
  TickTimers(pass_);
  // The noise register stands still meanwhile: nobody hears it, and it has no defined
  // state on a chip anyway.
  ApplyDueWrites();
}

}  // namespace pc
