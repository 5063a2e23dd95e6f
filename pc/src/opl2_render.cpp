// The OPL2's sound: every slot's envelope, phase and output, sample by sample in the
// die's order, channels 6-8 as drums in rhythm mode, and the sum handed to the DAC.
#include <algorithm>
#include <bit>
#include <cmath>

#include "pc/opl2_chip.h"

namespace pc {
namespace {

// The chip's two ROMs, rebuilt from their defining formulas, unfolded into the four waveforms.
struct Tables {
  // Per waveform and 10-bit phase: log-sine attenuation (8 fractional bits) in bits 0-14,
  // bit 15 = negative half. kSilent entries shift the magnitude out entirely.
  static constexpr uint16_t kSilent = 0x1000;
  uint16_t wave[4][1024];
  uint16_t pow[256];  // magnitude at a whole-octave attenuation: (exp[255 - x] + 1024) * 2
  Tables() {
    const double pi = std::acos(-1.0);
    uint16_t logsin[256];
    for (int x = 0; x < 256; ++x) {
      logsin[x] =
          static_cast<uint16_t>(std::lround(-std::log2(std::sin((x + 0.5) * pi / 512)) * 256));
    }
    for (int x = 0; x < 256; ++x) {
      const int e = static_cast<int>(std::lround((std::exp2((255 - x) / 256.0) - 1) * 1024));
      pow[x] = static_cast<uint16_t>((e + 1024) * 2);
    }
    for (int p = 0; p < 1024; ++p) {
      const uint16_t mag = logsin[(p & 256) ? (p & 255) ^ 255 : (p & 255)];
      const bool neg = (p & 512) != 0;
      wave[0][p] = static_cast<uint16_t>(mag | (neg ? 0x8000 : 0));
      wave[1][p] = neg ? kSilent : mag;        // half-sine
      wave[2][p] = mag;                        // |sine|
      wave[3][p] = (p & 256) ? kSilent : mag;  // rising quarters only
    }
  }
};
const Tables kTables;

constexpr uint8_t kMult[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
constexpr uint8_t kKsl[16] = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
constexpr uint8_t kKslShift[4] = {8, 1, 2, 0};  // 8 = off (the value is below 256)
constexpr uint8_t kIncStep[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};
// One operator sample. phase10 is the 10-bit phase with modulation already added, att8 the
// total attenuation in log-sine units (8 per envelope step).
inline int OperatorOutput(const uint16_t* wave, uint32_t phase10, uint32_t att8) {
  const uint32_t w = wave[phase10 & 1023];
  const uint32_t l = (w & 0x7FFF) + att8;  // < 8192, so the shift stays below 32
  const int mag = kTables.pow[l & 255] >> (l >> 8);
  // One's complement on the negative half: a magnitude of 0 there is -1.
  return mag ^ -static_cast<int>(w >> 15);
}

// From this total attenuation on every magnitude shifts out to 0 (4084 >> 12).
constexpr int kSilentAttenuation = 384;
constexpr int kMutedLevel = 0x1F8;

// The noise register, 23 bits: in = bit 22 XOR bit 8 (1 while all 0), shifted `count` times.
uint32_t ShiftNoise(uint32_t r, uint64_t count) {
  while (count > 0 && r == 0) {
    r = 1;
    --count;
  }
  // Eight at once: the next eight inputs all come from bits that are still the old ones.
  for (; count >= 8; count -= 8) r = ((r << 8) | (((r >> 15) ^ (r >> 1)) & 0xFF)) & 0x7FFFFF;
  for (; count > 0; --count) r = ((r << 1) | (((r >> 22) ^ (r >> 8)) & 1)) & 0x7FFFFF;
  return r;
}

}  // namespace

// ---- derived values ----

void Opl2Chip::UpdateOperator(int slot) {
  Operator& op = op_[slot];
  const int ksl = std::max(0, 4 * kKsl[op.fnum >> 6] - 32 * (8 - op.block));
  op.base_att = 4 * op.tl + (ksl >> kKslShift[op.ksl]);
  const int rks = 2 * op.block + ((NoteSelect(op.r08) ? (op.fnum >> 8) : (op.fnum >> 9)) & 1);
  op.rks = static_cast<uint8_t>(op.ksr ? rks : rks >> 2);
  op.attack_jumps = op.ar != 0 && 4 * op.ar + op.rks >= 60;
  UpdateRate(op);
}

uint32_t Opl2Chip::PhaseIncrement(const Operator& op) const {
  int fnum = op.fnum;
  if (op.vib) {
    // Vibrato offsets: r * {0, 1/2, 1, 1/2, 0, -1/2, -1, -1/2}, one more halving when shallow.
    const int vib_pos = static_cast<int>((pass_ >> 10) & 7);
    const int r = (fnum >> 7) & 7;
    const int shallow = DeepVibrato(op.rbd) ? 0 : 1;
    int delta = 0;
    switch (vib_pos & 3) {
      case 1:
      case 3:
        delta = r >> (1 + shallow);
        break;
      case 2:
        delta = r >> shallow;
        break;
      default:
        break;
    }
    fnum += (vib_pos & 4) ? -delta : delta;
  }
  return ((static_cast<uint32_t>(fnum << op.block) >> 1) * kMult[op.mult]) >> 1;
}

// The tremolo position moves when the LFO count's low 6 bits wrap (after sample 64k + 63);
// it is stepped during the next sample and latched for the slots at the start of the one
// after: sample 64k + 65 is the first to use it. The depth (BDh bit 7) is read at the slot.
int Opl2Chip::TremoloValue(const Operator& op) const {
  if (!op.am) return 0;
  const int pos = pass_ == 0 ? 0 : static_cast<int>(((pass_ - 1) >> 6) % 210);
  const int tri = pos <= 105 ? pos : 210 - pos;
  return DeepTremolo(op.rbd) ? tri >> 2 : tri >> 4;
}

// Which BDh bit keys each slot in rhythm mode (0: none): bass drum both of channel 6,
// hi-hat and snare channel 7's, tom-tom and top cymbal channel 8's.
constexpr uint8_t kDrumKey[18] = {0, 0, 0, 0,    0,    0,    0,    0,    0,
                                  0, 0, 0, 0x10, 0x10, 0x01, 0x08, 0x04, 0x02};

bool Opl2Chip::SlotKey(int slot, bool csm) const {
  const Operator& op = op_[slot];
  return op.key || csm || (RhythmMode(op.rbd) && (op.rbd & kDrumKey[slot]) != 0);
}

void Opl2Chip::UpdateRate(Operator& op) {
  int r = 0;
  switch (op.stage) {
    case Stage::kAttack:
      r = op.ar;
      break;
    case Stage::kDecay:
      r = op.dr;
      break;
    case Stage::kSustain:
      r = op.egt ? 0 : op.rr;
      break;
    case Stage::kRelease:
      r = op.rr;
      break;
  }
  const int rate = r == 0 ? 0 : std::min(63, 4 * r + op.rks);
  op.rate = static_cast<uint8_t>(rate);
  op.eg_fast = false;
  op.eg_tz_mask = 0;
  if (rate == 0) return;
  const int hi = std::min(15, rate >> 2), lo = rate & 3;
  if (hi < 12) {
    // Steps when trailing-zeros + 1 + hi is 12, or 13 / 14 for the low rate bits.
    op.eg_tz_mask = static_cast<uint16_t>((1u << (11 - hi)) | ((lo & 2) ? 1u << (12 - hi) : 0) |
                                          ((lo & 1) ? 1u << (13 - hi) : 0));
    return;
  }
  op.eg_fast = true;
  for (int c = 0; c < 4; ++c) {
    const int shift = std::min(3, hi - 12 + kIncStep[lo][c]);
    op.eg_shift[0][c] = static_cast<uint8_t>(shift);
    op.eg_shift[1][c] = static_cast<uint8_t>(shift != 0 ? shift : 1);  // alternate samples
  }
}

void Opl2Chip::SetStage(Operator& op, Stage stage) {
  op.stage = stage;
  UpdateRate(op);
}

// ---- one sample of one slot ----

// Whether a slot's envelope stays exactly as it is over a run: its key agrees with its stage
// and neither a step nor a change of stage can come.
bool Opl2Chip::EnvelopeHolds(const Operator& op, bool key, uint32_t any_step_bits) {
  if (key == (op.stage == Stage::kRelease)) return false;
  const bool no_step = !op.eg_fast && (any_step_bits & op.eg_tz_mask) == 0;
  switch (op.stage) {
    case Stage::kAttack:
      return op.level != 0 && (op.rate >= 60 || no_step);
    case Stage::kDecay:
      if ((op.level >> 4) == (op.sl == 15 ? 31 : op.sl)) return false;
      break;
    default:
      break;
  }
  return op.level == 511 || (op.level < kMutedLevel && no_step);
}

// The step of a slot that sees no key-on this sample. The next stage is decided from the
// level before the step; the step itself is the stored stage's.
inline void Opl2Chip::StepEnvelope(Operator& op, bool key, uint32_t flag, uint32_t step_bits,
                                   uint32_t low2) {
  const int shift =
      op.eg_fast ? op.eg_shift[flag][low2] : ((op.eg_tz_mask & step_bits) != 0 ? 1 : 0);
  const Stage stage = op.stage;
  if (stage == Stage::kAttack) {
    if (!key) {
      SetStage(op, Stage::kRelease);  // no step on the way out of an attack
    } else if (op.level == 0) {
      SetStage(op, Stage::kDecay);
    } else if (shift != 0 && op.rate < 60) {
      // An attack whose rate became 60 or more after its key-on freezes.
      op.level += (~op.level) >> (4 - shift);
    }
    return;
  }
  const bool at_sustain = stage == Stage::kDecay && (op.level >> 4) == (op.sl == 15 ? 31 : op.sl);
  if (!at_sustain && op.level < kMutedLevel) op.level += (1 << shift) >> 1;
  if (!key) {
    if (stage != Stage::kRelease) SetStage(op, Stage::kRelease);
  } else if (at_sustain) {
    SetStage(op, Stage::kSustain);
  }
  if (op.level >= kMutedLevel) op.level = 511;
}

// One slot's envelope and phase for one sample, in the die's order: the sample sounds with
// the level and phase as they stand, then the key is looked at, the envelope steps and the
// phase moves on, for the next. Returns the sounding attenuation; `phase10` gets the
// sounding phase (before modulation), `muted` whether the slot stays out of the sum.
template <bool kHolds>
inline int Opl2Chip::SlotAdvance(Operator& op, bool key, int am, uint32_t inc,
                                 const EnvelopeClock& clock, size_t i, uint32_t& phase10,
                                 bool& muted) {
  const int att = std::min(511, op.level + op.base_att + am);
  phase10 = op.phase >> 9;
  uint32_t phase = op.phase;
  if constexpr (!kHolds) {
    const bool key_on = key && op.stage == Stage::kRelease;
    muted = !key_on && op.stage != Stage::kAttack && op.level >= kMutedLevel;
    if (key_on) {
      phase = 0;
      SetStage(op, Stage::kAttack);
      if (op.attack_jumps) op.level = 0;
    } else {
      StepEnvelope(op, key, clock.flag[i], clock.step_bits[i], clock.low2[i]);
    }
  }
  op.phase = (phase + inc) & 0x7FFFF;
  return att;
}

template <bool kHolds>
inline int Opl2Chip::SlotSample(Operator& op, bool key, int am, uint32_t inc, const uint16_t* wave,
                                uint32_t mod, const EnvelopeClock& clock, size_t i, bool& muted) {
  uint32_t phase10 = 0;
  const int att = SlotAdvance<kHolds>(op, key, am, inc, clock, i, phase10, muted);
  return OperatorOutput(wave, phase10 + mod, static_cast<uint32_t>(att) << 3);
}

// ---- rendering ----

void Opl2Chip::RenderChannel(int ch, size_t n, const EnvelopeClock& clock, bool csm, int* mix) {
  // Work on copies: the mix buffer could otherwise alias the state and force reloads.
  Channel c = ch_[ch];
  Operator ops[2] = {op_[2 * ch], op_[2 * ch + 1]};
  const bool key[2] = {SlotKey(2 * ch, csm), SlotKey(2 * ch + 1, csm)};
  const uint32_t inc[2] = {PhaseIncrement(ops[0]), PhaseIncrement(ops[1])};
  const int am[2] = {TremoloValue(ops[0]), TremoloValue(ops[1])};
  const uint16_t* wave[2] = {kTables.wave[ops[0].wave], kTables.wave[ops[1].wave]};
  const uint8_t fb = ops[0].fb;
  const bool mod_heard = ops[0].additive;  // the modulator reads the connection for the sum
  const bool fm = !ops[1].additive;        // the carrier for its phase
  // Channels 6-8's carriers come after the sum's hand-over: they are heard a sample later.
  int* car_mix = ch >= 6 ? mix + 1 : mix;
  auto feedback = [&c, fb] { return fb ? static_cast<uint32_t>((c.fb1 + c.fb2) >> (9 - fb)) : 0u; };
  size_t i = 0;

  bool muted[2] = {false, false};
  const bool holds[2] = {EnvelopeHolds(ops[0], key[0], clock.any_step_bits),
                         EnvelopeHolds(ops[1], key[1], clock.any_step_bits)};
  for (int k = 0; k < 2; ++k) {
    if (holds[k]) muted[k] = ops[k].stage != Stage::kAttack && ops[k].level >= kMutedLevel;
  }
  auto silent = [&](int k) {
    return holds[k] && ops[k].level + ops[k].base_att + am[k] >= kSilentAttenuation;
  };
  if (silent(0) && silent(1)) {
    // Both too far down for any magnitude: the phases still run, and a sine's negative half
    // still gives -1 (which also moves the carrier's phase by one in FM).
    const uint32_t neg0 = ops[0].wave == 0, neg1 = ops[1].wave == 0;
    const int keep0 = mod_heard && !muted[0] ? -1 : 0, keep1 = muted[1] ? 0 : -1;
    if (!neg0 && !neg1) {
      const auto left = static_cast<uint32_t>(n);
      ops[0].phase = (ops[0].phase + left * inc[0]) & 0x7FFFF;
      ops[1].phase = (ops[1].phase + left * inc[1]) & 0x7FFFF;
      // The modulator's outputs are all 0 now.
      if (left == 1) {
        c.fb2 = c.fb1;
        c.fb1 = 0;
      } else if (left > 1) {
        c.fb1 = c.fb2 = 0;
      }
    } else {
      for (; i < n; ++i) {
        const uint32_t p0 = (ops[0].phase >> 9) + feedback();
        const int o0 = -static_cast<int>((p0 >> 9) & neg0);
        const uint32_t p1 = (ops[1].phase >> 9) + (fm ? static_cast<uint32_t>(o0) : 0u);
        const int o1 = -static_cast<int>((p1 >> 9) & neg1);
        ops[0].phase = (ops[0].phase + inc[0]) & 0x7FFFF;
        ops[1].phase = (ops[1].phase + inc[1]) & 0x7FFFF;
        c.fb2 = c.fb1;
        c.fb1 = o0;
        mix[i] += o0 & keep0;
        car_mix[i] += o1 & keep1;
      }
    }
  } else if (holds[0] && holds[1]) {
    // Nothing but the phases moves: the attenuations hold for the whole run.
    const int keep0 = mod_heard && !muted[0] ? -1 : 0, keep1 = muted[1] ? 0 : -1;
    const uint32_t fm_mask = fm ? ~0u : 0u;
    const auto att0 = static_cast<uint32_t>(std::min(511, ops[0].level + ops[0].base_att + am[0]))
                      << 3;
    const auto att1 = static_cast<uint32_t>(std::min(511, ops[1].level + ops[1].base_att + am[1]))
                      << 3;
    uint32_t p0 = ops[0].phase, p1 = ops[1].phase;
    for (; i < n; ++i) {
      const int o0 = OperatorOutput(wave[0], (p0 >> 9) + feedback(), att0);
      const int o1 =
          OperatorOutput(wave[1], (p1 >> 9) + (static_cast<uint32_t>(o0) & fm_mask), att1);
      p0 = (p0 + inc[0]) & 0x7FFFF;
      p1 = (p1 + inc[1]) & 0x7FFFF;
      c.fb2 = c.fb1;
      c.fb1 = o0;
      mix[i] += o0 & keep0;
      car_mix[i] += o1 & keep1;
    }
    ops[0].phase = p0;
    ops[1].phase = p1;
  } else {
    for (; i < n; ++i) {
      bool m0 = muted[0], m1 = muted[1];
      const int o0 =
          holds[0]
              ? SlotSample<true>(ops[0], key[0], am[0], inc[0], wave[0], feedback(), clock, i, m0)
              : SlotSample<false>(ops[0], key[0], am[0], inc[0], wave[0], feedback(), clock, i, m0);
      const uint32_t mod = fm ? static_cast<uint32_t>(o0) : 0u;
      const int o1 =
          holds[1] ? SlotSample<true>(ops[1], key[1], am[1], inc[1], wave[1], mod, clock, i, m1)
                   : SlotSample<false>(ops[1], key[1], am[1], inc[1], wave[1], mod, clock, i, m1);
      c.fb2 = c.fb1;
      c.fb1 = o0;
      mix[i] += mod_heard && !m0 ? o0 : 0;
      car_mix[i] += m1 ? 0 : o1;
    }
  }
  if (ch == 8) {
    // The cymbal's sounding phase of the run's last sample, for a rhythm sample after it.
    cymbal_phase_ = static_cast<uint16_t>(((ops[1].phase - inc[1]) & 0x7FFFF) >> 9);
  }
  ch_[ch] = c;
  op_[2 * ch] = ops[0];
  op_[2 * ch + 1] = ops[1];
}

bool Opl2Chip::DrumsActive() const {
  for (int slot = 12; slot < 18; ++slot) {
    if (RhythmMode(op_[slot].rbd)) return true;
  }
  return false;
}

// Channels 6-8 slot by slot in the pass's order, for the samples where rhythm mode is on
// for any of their slots: the drums share the noise register and each other's phases.
void Opl2Chip::RenderDrums(size_t n, const EnvelopeClock& clock, bool csm, int* mix) {
  // Slot positions in op_ in pass order: channel 6-8 modulators, then their carriers.
  constexpr int kOrder[6] = {12, 14, 16, 13, 15, 17};
  bool key[18] = {}, drum[18] = {};
  uint32_t inc[18] = {};
  int am[18] = {};
  for (const int s : kOrder) {
    key[s] = SlotKey(s, csm);
    drum[s] = RhythmMode(op_[s].rbd);
    inc[s] = PhaseIncrement(op_[s]);
    am[s] = TremoloValue(op_[s]);
  }
  for (size_t i = 0; i < n; ++i) {
    // The hi-hat (pass index 13) and the snare (16) see the noise 3 shifts apart.
    const uint32_t noise_hihat = (ShiftNoise(noise_, 13) >> 22) & 1;
    const uint32_t noise_snare = (ShiftNoise(noise_, 16) >> 22) & 1;
    noise_ = ShiftNoise(noise_, 18);
    uint32_t phase[18] = {};
    int att[18] = {};
    bool muted[18] = {};
    for (const int s : kOrder) {
      att[s] = SlotAdvance<false>(op_[s], key[s], am[s], inc[s], clock, i, phase[s], muted[s]);
    }
    auto out = [&](int s, uint32_t phase10) {
      return OperatorOutput(kTables.wave[op_[s].wave], phase10, static_cast<uint32_t>(att[s]) << 3);
    };
    auto bit = [](uint32_t v, int b) { return (v >> b) & 1; };
    const uint32_t h = phase[14];
    auto ring = [&](uint32_t c) {
      return (bit(h, 2) ^ bit(h, 7)) | (bit(c, 5) ^ bit(h, 3)) | (bit(c, 5) ^ bit(c, 3));
    };
    auto add = [&](int* to, int s, int value) {
      if (!muted[s]) *to += drum[s] ? 2 * value : value;
    };
    // Channel 6: the bass drum keeps the channel's feedback and connection, but in rhythm
    // mode only its carrier is heard.
    {
      Channel& c = ch_[6];
      const Operator& m = op_[12];
      const uint32_t fb = m.fb ? static_cast<uint32_t>((c.fb1 + c.fb2) >> (9 - m.fb)) : 0u;
      const int o0 = out(12, phase[12] + fb);
      c.fb2 = c.fb1;
      c.fb1 = o0;
      if (!drum[12] && m.additive) add(&mix[i], 12, o0);
      add(&mix[i + 1], 13,
          out(13, phase[13] + (op_[13].additive ? 0u : static_cast<uint32_t>(o0))));
    }
    // Channels 7 and 8: as drums, no feedback and no modulation between their slots.
    for (int ch = 7; ch <= 8; ++ch) {
      Channel& c = ch_[ch];
      const int ms = 2 * ch, cs = 2 * ch + 1;
      const Operator& m = op_[ms];
      uint32_t mod_phase = phase[ms];
      if (!drum[ms] && m.fb) mod_phase += static_cast<uint32_t>((c.fb1 + c.fb2) >> (9 - m.fb));
      if (drum[ms] && ms == 14) {
        const uint32_t x = ring(cymbal_phase_);
        mod_phase = (x << 9) | (((noise_hihat ^ x) != 0) ? 0xD0 : 0x34);
      }
      const int o0 = out(ms, mod_phase);
      c.fb2 = c.fb1;
      c.fb1 = o0;
      if (drum[ms] || m.additive) add(&mix[i], ms, o0);
      uint32_t car_phase = phase[cs];
      if (drum[cs] && cs == 15) {
        car_phase = (bit(h, 8) << 9) | ((noise_snare ^ bit(h, 8)) << 8);
      } else if (drum[cs] && cs == 17) {
        car_phase = (ring(phase[17]) << 9) | 0x100;
      } else if (!op_[cs].additive && !drum[ms]) {
        car_phase += static_cast<uint32_t>(o0);
      }
      add(&mix[i + 1], cs, out(cs, car_phase));
    }
    cymbal_phase_ = static_cast<uint16_t>(phase[17]);
  }
}

void Opl2Chip::Generate(int16_t* out, size_t count, int16_t* accumulator) {
  // Work in runs over which the LFOs and every slot's registers hold still, one channel at
  // a time, so each channel's state stays in registers for the whole run. The tremolo is
  // latched at sample 64k + 1 and the vibrato moves at 1024k: runs end before both.
  size_t done = 0;
  while (done < count) {
    ApplyDueWrites();
    uint64_t end = pass_ == 0 ? 1 : ((pass_ - 1) | (kRun - 1)) + 2;
    if (((end - 1) & 1023) == 0 && end - 1 > pass_) --end;
    uint64_t n = std::min<uint64_t>(end - pass_, count - done);
    n = std::min(n, next_write_pass_ - pass_);
    // A timer 1 overflow keys every slot for one sample in CSM mode: samples one by one.
    bool csm = false;
    if (CompositeSine(r08_) || csm_count_ > 0) {
      n = 1;
      TickTimers(pass_);
      while (csm_count_ > 0 && csm_pulses_[0] <= pass_) {
        csm = csm || csm_pulses_[0] == pass_;
        std::copy(csm_pulses_.begin() + 1, csm_pulses_.end(), csm_pulses_.begin());
        --csm_count_;
      }
    }

    EnvelopeClock clock;
    clock.any_step_bits = 0;
    for (size_t i = 0; i < n; ++i) {
      clock.flag[i] = eg_flag_;
      clock.step_bits[i] = eg_flag_ ? eg_step_bits_ : 0;
      clock.low2[i] = eg_low2_;
      clock.any_step_bits |= clock.step_bits[i];
      // The 18-bit ring counts on the flagged samples; the carry out of its top bit goes
      // into bit 0 on the idle sample after, so after a wrap the count is one ahead.
      if (eg_flag_) {
        if (++eg_ring_ == (1u << 18)) {
          eg_ring_ = 0;
          eg_carry_ = 1;
        }
        // The step for the coming samples: trailing zeros + 1, none on 13 zero bits.
        const uint32_t low13 = eg_ring_ & 0x1FFF;
        eg_step_bits_ = low13 != 0 ? 1u << std::countr_zero(low13) : 0;
        eg_low2_ = static_cast<uint8_t>(eg_ring_ & 3);
      } else {
        eg_ring_ += eg_carry_;
        eg_carry_ = 0;
      }
      eg_flag_ = !eg_flag_;
    }

    int mix[kRun + 1] = {};
    mix[0] = carried_;
    for (int ch = 0; ch < 6; ++ch) RenderChannel(ch, n, clock, csm, mix);
    if (DrumsActive()) {
      RenderDrums(n, clock, csm, mix);
    } else {
      for (int ch = 6; ch < 9; ++ch) RenderChannel(ch, n, clock, csm, mix);
      noise_ = ShiftNoise(noise_, 18 * n);
    }
    carried_ = mix[n];
    // The sum saturates at the hand-over (the die's overflow word decodes to these).
    for (size_t i = 0; i < n; ++i) {
      out[done + i] = DacOutput(static_cast<int16_t>(std::clamp(mix[i], -32768, 32767)));
    }
    if (accumulator) {
      for (size_t i = 0; i < n; ++i) {
        accumulator[done + i] = static_cast<int16_t>(std::clamp(mix[i], -32768, 32767));
      }
    }
    done += n;
    pass_ += n;
  }
  TickTimers(pass_);
}

}  // namespace pc
