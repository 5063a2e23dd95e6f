#include "pc/opl2_chip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace pc {
namespace {

constexpr double kFs = Opl2Chip::kSampleRate;
constexpr double kEnvelopeDb = 0.1875;  // one envelope step
constexpr int kFullScale = 4084;

// Operator register offsets of a channel's modulator; the carrier is 3 above.
constexpr uint8_t kModOffset[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};

struct Op {
  uint8_t r20 = 0x20;  // EG-type 1 (hold at sustain), MULT 1
  uint8_t r40 = 0x00;  // full level
  uint8_t r60 = 0xF0;  // instant attack, no decay
  uint8_t r80 = 0x0F;  // SL 0, fast release
  uint8_t wave = 0;
};

// A modulator that never attacks stays muted at maximum attenuation.
constexpr Op kMutedOp{0x00, 0x3F, 0x00, 0x00, 0};

class Opl2ChipTest : public ::testing::Test {
 protected:
  Opl2ChipTest() { chip.WriteRegister(0x01, 0x20); }

  void SetOp(uint8_t offset, const Op& op) {
    chip.WriteRegister(static_cast<uint8_t>(0x20 + offset), op.r20);
    chip.WriteRegister(static_cast<uint8_t>(0x40 + offset), op.r40);
    chip.WriteRegister(static_cast<uint8_t>(0x60 + offset), op.r60);
    chip.WriteRegister(static_cast<uint8_t>(0x80 + offset), op.r80);
    chip.WriteRegister(static_cast<uint8_t>(0xE0 + offset), op.wave);
  }
  void SetChannel(int ch, const Op& mod, const Op& car, uint8_t c0) {
    SetOp(kModOffset[ch], mod);
    SetOp(static_cast<uint8_t>(kModOffset[ch] + 3), car);
    chip.WriteRegister(static_cast<uint8_t>(0xC0 + ch), c0);
  }
  // The carrier alone: FM connection with a muted modulator.
  void SetCarrierOnly(int ch, const Op& car) { SetChannel(ch, kMutedOp, car, 0x00); }
  void Key(int ch, int fnum, int block, bool on) {
    chip.WriteRegister(static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(fnum & 0xFF));
    chip.WriteRegister(static_cast<uint8_t>(0xB0 + ch),
                       static_cast<uint8_t>((on ? 0x20 : 0) | (block << 2) | (fnum >> 8)));
  }
  std::vector<int16_t> Render(size_t n) {
    std::vector<int16_t> v(n);
    chip.Generate(v.data(), n);
    return v;
  }

  Opl2Chip chip;
};

int Peak(const std::vector<int16_t>& v, size_t from, size_t to, size_t* at = nullptr) {
  int p = 0;
  for (size_t i = from; i < to && i < v.size(); ++i) {
    const int m = v[i] >= 0 ? v[i] : ~v[i];  // negative half is one's complement
    if (m > p) {
      p = m;
      if (at) *at = i;
    }
  }
  return p;
}

double DbBelowFullScale(int peak) {
  return 20 * std::log10(double{kFullScale} / peak);
}

// Frequency from rising zero crossings, interpolated between samples.
double ZeroCrossingHz(const std::vector<int16_t>& v, size_t from, size_t to) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = from + 1; i < to && i < v.size(); ++i) {
    if (v[i - 1] < 0 && v[i] >= 0) {
      const double t = static_cast<double>(i - 1) + -v[i - 1] / double(v[i] - v[i - 1]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) / ((last - first) / kFs);
}

// ---- status and timers ----

TEST_F(Opl2ChipTest, StatusAfterResetHasOnlyTheFixedLowBits) {
  EXPECT_EQ(Opl2Chip().ReadStatus(), 0x06);
  chip.WriteRegister(0x02, 0xFF);
  chip.WriteRegister(0x04, 0x01);
  chip.AdvanceTimersOnly(100);
  ASSERT_EQ(chip.ReadStatus(), 0xC6);
  chip.Reset();
  EXPECT_EQ(chip.ReadStatus(), 0x06);
  chip.AdvanceTimersOnly(100000);  // reset stops the timers
  EXPECT_EQ(chip.ReadStatus(), 0x06);
}

struct TimerCase {
  int timer;  // 1 or 2
  uint8_t preset;
  size_t period;  // samples
  bool via_generate;
};

class Opl2TimerPeriod : public Opl2ChipTest, public ::testing::WithParamInterface<TimerCase> {
 protected:
  // Samples until the timer's flag shows, one sample at a time, bounded.
  size_t SamplesUntilFlag(uint8_t flag, size_t limit) {
    int16_t sink = 0;
    for (size_t n = 1; n <= limit; ++n) {
      if (GetParam().via_generate) {
        chip.Generate(&sink, 1);
      } else {
        chip.AdvanceTimersOnly(1);
      }
      if (chip.ReadStatus() & flag) return n;
    }
    return 0;
  }
};

TEST_P(Opl2TimerPeriod, OverflowsEvery256MinusPresetTicks) {
  const TimerCase& c = GetParam();
  const uint8_t flag = c.timer == 1 ? 0x40 : 0x20;
  chip.WriteRegister(c.timer == 1 ? 0x02 : 0x03, c.preset);
  chip.WriteRegister(0x04, c.timer == 1 ? 0x01 : 0x02);
  // The prescaler runs freely, so the first overflow may come up to one tick early.
  const size_t first = SamplesUntilFlag(flag, 2 * c.period);
  const size_t tick = c.timer == 1 ? 4 : 16;
  EXPECT_GT(first, c.period - tick);
  EXPECT_LE(first, c.period);
  EXPECT_EQ(chip.ReadStatus(), 0x86 | flag);

  chip.WriteRegister(0x04, 0x80);
  EXPECT_EQ(chip.ReadStatus(), 0x06);
  EXPECT_EQ(SamplesUntilFlag(flag, 2 * c.period), c.period);
  chip.WriteRegister(0x04, 0x80);
  EXPECT_EQ(SamplesUntilFlag(flag, 2 * c.period), c.period);
}

INSTANTIATE_TEST_SUITE_P(
    Periods, Opl2TimerPeriod,
    ::testing::Values(TimerCase{1, 0xFF, 4, false}, TimerCase{1, 0xF0, 64, false},
                      TimerCase{1, 0x00, 1024, false}, TimerCase{2, 0xFF, 16, false},
                      TimerCase{2, 0x80, 2048, false}, TimerCase{2, 0x00, 4096, false},
                      TimerCase{1, 0xC0, 256, true}, TimerCase{2, 0xFE, 32, true}));

TEST_F(Opl2ChipTest, AdlibDetectionSequenceSeesTimerOne) {
  chip.WriteRegister(0x04, 0x60);
  chip.WriteRegister(0x04, 0x80);
  EXPECT_EQ(chip.ReadStatus() & 0xE0, 0x00);
  chip.WriteRegister(0x02, 0xFF);
  chip.WriteRegister(0x04, 0x21);
  chip.AdvanceTimersOnly(5);  // about 100 us
  EXPECT_EQ(chip.ReadStatus() & 0xE0, 0xC0);
  chip.WriteRegister(0x04, 0x60);
  chip.WriteRegister(0x04, 0x80);
  EXPECT_EQ(chip.ReadStatus() & 0xE0, 0x00);
}

TEST_F(Opl2ChipTest, MaskHoldsOneFlagClearWhileTheOtherTimerReports) {
  chip.WriteRegister(0x02, 0xFF);
  chip.WriteRegister(0x03, 0xFF);
  chip.WriteRegister(0x04, 0x43);  // both running, timer 1 masked
  chip.AdvanceTimersOnly(64);
  EXPECT_EQ(chip.ReadStatus(), 0xA6);

  chip.WriteRegister(0x04, 0x23);  // swap the masks: timer 2's flag drops at once
  EXPECT_EQ(chip.ReadStatus(), 0x06);
  chip.AdvanceTimersOnly(4);
  EXPECT_EQ(chip.ReadStatus(), 0xC6);
}

TEST_F(Opl2ChipTest, FlagResetIgnoresTheOtherBitsOfItsWrite) {
  chip.WriteRegister(0x02, 0xFF);
  chip.WriteRegister(0x04, 0x01);
  chip.AdvanceTimersOnly(8);
  ASSERT_EQ(chip.ReadStatus(), 0xC6);
  chip.WriteRegister(0x04, 0xC0);  // reset; the mask and the cleared start bit are ignored
  EXPECT_EQ(chip.ReadStatus(), 0x06);
  chip.AdvanceTimersOnly(4);
  EXPECT_EQ(chip.ReadStatus(), 0xC6);
}

TEST_F(Opl2ChipTest, StoppedTimerHoldsAndRestartReloadsThePreset) {
  chip.WriteRegister(0x02, 0x00);
  chip.WriteRegister(0x04, 0x01);
  chip.AdvanceTimersOnly(800);
  chip.WriteRegister(0x04, 0x00);  // stop three quarters of the way
  chip.AdvanceTimersOnly(5000);
  EXPECT_EQ(chip.ReadStatus(), 0x06);
  chip.WriteRegister(0x04, 0x01);  // a fresh start counts the whole period again
  chip.AdvanceTimersOnly(1024 - 8);
  EXPECT_EQ(chip.ReadStatus(), 0x06);
  chip.AdvanceTimersOnly(8);
  EXPECT_EQ(chip.ReadStatus(), 0xC6);
}

TEST_F(Opl2ChipTest, PresetWrittenWhileRunningTakesEffectAtTheNextReload) {
  chip.WriteRegister(0x02, 0x00);
  chip.WriteRegister(0x04, 0x01);
  chip.WriteRegister(0x02, 0xFF);
  chip.AdvanceTimersOnly(1000);
  EXPECT_EQ(chip.ReadStatus(), 0x06);
  chip.AdvanceTimersOnly(24);
  ASSERT_EQ(chip.ReadStatus(), 0xC6);
  chip.WriteRegister(0x04, 0x80);
  chip.AdvanceTimersOnly(4);
  EXPECT_EQ(chip.ReadStatus(), 0xC6);
}

// ---- pitch ----

struct PitchCase {
  int fnum, block, mult_reg;
  double multiplier;
};

class Opl2Pitch : public Opl2ChipTest, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(Opl2Pitch, ZeroCrossingsMatchTheFNumberFormula) {
  const PitchCase& c = GetParam();
  SetCarrierOnly(0, Op{static_cast<uint8_t>(0x20 | c.mult_reg)});
  Key(0, c.fnum, c.block, true);
  const auto v = Render(Opl2Chip::kSampleRate);
  const double expected = c.fnum * std::exp2(c.block) * c.multiplier * kFs / (1 << 20);
  EXPECT_NEAR(ZeroCrossingHz(v, 0, v.size()), expected, expected * 1e-3);
}

INSTANTIATE_TEST_SUITE_P(FNumbers, Opl2Pitch,
                         ::testing::Values(PitchCase{580, 4, 1, 1},    // A4, 439.98 Hz
                                           PitchCase{580, 4, 0, 0.5},  // half multiplier
                                           PitchCase{1023, 2, 1, 1},   // 10-bit F-number
                                           PitchCase{345, 3, 2, 2},    // multiplier 2
                                           PitchCase{400, 1, 11, 10},  // 11 doubles 10
                                           PitchCase{400, 1, 13, 12},  // 13 doubles 12
                                           PitchCase{300, 2, 14, 15},  // 14 is 15 already
                                           PitchCase{300, 2, 15, 15},  // top multiplier
                                           PitchCase{690, 7, 1, 1}));  // top block, 5.2 kHz

TEST_F(Opl2ChipTest, KeyOnRestartsThePhase) {
  SetCarrierOnly(0, Op{});
  Key(0, 580, 4, true);
  const auto first = Render(300);
  Key(0, 580, 4, false);
  Render(2000);
  Key(0, 580, 4, true);
  EXPECT_EQ(Render(300), first);
}

// ---- levels ----

struct LevelCase {
  uint8_t r40;  // KSL (bits 7-6) and TL
  int fnum, block;
  double expected_db;
};

class Opl2Level : public Opl2ChipTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(Opl2Level, AttenuationMatchesTotalLevelAndKeyScaleLevel) {
  const LevelCase& c = GetParam();
  SetCarrierOnly(0, Op{0x20, c.r40});
  Key(0, c.fnum, c.block, true);
  const auto v = Render(8000);
  const int peak = Peak(v, 0, v.size());
  ASSERT_GT(peak, 0);
  EXPECT_NEAR(DbBelowFullScale(peak), c.expected_db, 0.05 + c.expected_db * 0.01);
}

// 0.75 dB a TL step; KSL at F-number 580 (bits 9-6 = 9) is 4*58 - 32*(8 - block) steps.
INSTANTIATE_TEST_SUITE_P(
    Levels, Opl2Level,
    ::testing::Values(LevelCase{0x00, 580, 4, 0.0}, LevelCase{0x01, 580, 4, 0.75},
                      LevelCase{0x08, 580, 4, 6.0}, LevelCase{0x20, 580, 4, 24.0},
                      LevelCase{0x3F, 580, 4, 47.25},
                      LevelCase{0xC0, 580, 4, 104 * kEnvelopeDb},        // 6 dB/octave
                      LevelCase{0x40, 580, 4, 52 * kEnvelopeDb},         // 3 dB/octave
                      LevelCase{0x80, 580, 4, 26 * kEnvelopeDb},         // 1.5 dB/octave
                      LevelCase{0xC0, 580, 1, 8 * kEnvelopeDb},          // low block
                      LevelCase{0xC0, 580, 0, 0.0},                      // clamped at 0
                      LevelCase{0xC8, 580, 4, 6.0 + 104 * kEnvelopeDb},  // both add
                      LevelCase{0xC0, 1023, 7, 224 * kEnvelopeDb}));     // the largest

// ---- envelopes ----

// Average steps a sample at an effective rate (documented schedule).
double StepsPerSample(int rate) {
  const int hi = std::min(15, rate >> 2), lo = rate & 3;
  return hi == 15 ? 4 : (4 + lo) * std::exp2(hi - 15);
}

struct DecayCase {
  uint8_t r20;  // KSR in bit 4
  uint8_t dr;
  int fnum, block;
  bool nts;
  int rate;  // expected effective rate
};

class Opl2Decay : public Opl2ChipTest, public ::testing::WithParamInterface<DecayCase> {};

TEST_P(Opl2Decay, FallsLinearlyInDbAtTheKeyScaledRate) {
  const DecayCase& c = GetParam();
  chip.WriteRegister(0x08, c.nts ? 0x40 : 0x00);
  SetCarrierOnly(0, Op{c.r20, 0x00, static_cast<uint8_t>(0xF0 | c.dr), 0xF0});
  Key(0, c.fnum, c.block, true);
  const double db_per_s = StepsPerSample(c.rate) * kEnvelopeDb * kFs;
  const size_t span = static_cast<size_t>(30.0 / db_per_s * kFs);  // about 30 dB
  // One cycle a window, so each holds a crest.
  const double hz = c.fnum * std::exp2(c.block) * kFs / (1 << 20);
  const size_t start = span / 8, window = static_cast<size_t>(kFs / hz) + 1;
  const auto v = Render(start + span + window);
  size_t a = 0, b = 0;
  const int pa = Peak(v, start, start + window, &a);
  const int pb = Peak(v, start + span, start + span + window, &b);
  ASSERT_GT(pb, 0);
  const double drop = DbBelowFullScale(pb) - DbBelowFullScale(pa);
  EXPECT_NEAR(drop / ((b - a) / kFs), db_per_s, db_per_s * 0.03);
}

INSTANTIATE_TEST_SUITE_P(Rates, Opl2Decay,
                         ::testing::Values(DecayCase{0x20, 4, 580, 4, false, 18},  // 27.3 dB/s
                                           DecayCase{0x30, 4, 580, 4, false, 25},  // KSR: F bit 9
                                           DecayCase{0x30, 4, 580, 4, true, 24},   // NTS: F bit 8
                                           DecayCase{0x20, 6, 580, 7, false, 27},
                                           DecayCase{0x20, 9, 580, 4, false, 38},
                                           DecayCase{0x20, 10, 1023, 5, false, 42}));

struct SustainCase {
  uint8_t r20, r80;    // EG type in bit 5; SL and RR
  double expected_db;  // level after the decay settles; < 0 = silent
};

class Opl2Sustain : public Opl2ChipTest, public ::testing::WithParamInterface<SustainCase> {};

TEST_P(Opl2Sustain, DecayStopsAtTheSustainLevelOnlyForTheSustainingType) {
  const SustainCase& c = GetParam();
  SetCarrierOnly(0, Op{c.r20, 0x00, 0xFA, c.r80});
  Key(0, 580, 4, true);
  const auto v = Render(40000);
  const int peak = Peak(v, 39000, 40000);
  if (c.expected_db < 0) {
    EXPECT_EQ(peak, 0);
  } else {
    ASSERT_GT(peak, 0);
    EXPECT_NEAR(DbBelowFullScale(peak), c.expected_db, 0.1);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, Opl2Sustain,
                         ::testing::Values(SustainCase{0x20, 0x20, 6.0},   // 3 dB a step
                                           SustainCase{0x20, 0x5F, 15.0},  // RR unused
                                           SustainCase{0x00, 0x50, 15.0},  // RR 0 freezes
                                           SustainCase{0x00, 0x5A, -1}));  // keeps falling

struct ReleaseCase {
  uint8_t rr;
  int block;
};

class Opl2Release : public Opl2ChipTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(Opl2Release, KeyOffFadesToExactSilence) {
  const ReleaseCase& c = GetParam();
  SetCarrierOnly(0, Op{0x20, 0x00, 0xF0, c.rr});
  Key(0, 580, c.block, true);
  ASSERT_GT(Peak(Render(2000), 0, 2000), 4000);
  Key(0, 580, c.block, false);
  // From full level the crest rounds to 0 after 384 steps (12 octaves), and the operator
  // is muted once it passes 1F8h (504 steps).
  const double steps = StepsPerSample(4 * c.rr + c.block / 2);
  const size_t audible = static_cast<size_t>(384 / steps * 0.9);
  const size_t muted = static_cast<size_t>(504 / steps * 1.1);
  const auto v = Render(muted + 1000);
  EXPECT_GT(Peak(v, audible - std::min<size_t>(audible, 200), audible), 0);
  EXPECT_EQ(Peak(v, muted, v.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, Opl2Release,
                         ::testing::Values(ReleaseCase{15, 4}, ReleaseCase{12, 4},
                                           ReleaseCase{8, 4}, ReleaseCase{5, 6}));

TEST_F(Opl2ChipTest, ReleaseRateZeroHoldsTheNote) {
  SetCarrierOnly(0, Op{0x20, 0x00, 0xF0, 0x00});
  Key(0, 580, 4, true);
  Render(1000);
  Key(0, 580, 4, false);
  const auto v = Render(100000);
  EXPECT_GE(Peak(v, v.size() - 1000, v.size()), kFullScale);
}

TEST_F(Opl2ChipTest, AttackRisesGraduallyAtAModerateRate) {
  SetCarrierOnly(0, Op{0x20, 0x00, 0x60, 0x0F});  // AR 6
  Key(0, 580, 4, true);
  const auto v = Render(20000);
  const int early = Peak(v, 0, 300), mid = Peak(v, 1500, 1800);
  EXPECT_LT(early, mid);
  EXPECT_LT(mid, kFullScale);
  EXPECT_EQ(Peak(v, 19000, 20000), kFullScale);
}

// ---- LFOs ----

struct TremoloCase {
  uint8_t bd;
  bool am;
  double expected_db;  // peak-to-peak swing
};

class Opl2Tremolo : public Opl2ChipTest, public ::testing::WithParamInterface<TremoloCase> {};

TEST_P(Opl2Tremolo, SwingsByTheSelectedDepth) {
  const TremoloCase& c = GetParam();
  chip.WriteRegister(0xBD, c.bd);
  SetCarrierOnly(0, Op{static_cast<uint8_t>(c.am ? 0xA1 : 0x21)});
  Key(0, 580, 4, true);
  const auto v = Render(13440 + 500);
  int lo = kFullScale, hi = 0;
  for (size_t s = 0; s + 113 <= v.size(); s += 113) {  // one 440 Hz cycle a window
    const int p = Peak(v, s, s + 113);
    lo = std::min(lo, p);
    hi = std::max(hi, p);
  }
  EXPECT_NEAR(20 * std::log10(double(hi) / lo), c.expected_db, 0.05 + c.expected_db * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Depths, Opl2Tremolo,
                         ::testing::Values(TremoloCase{0x80, true, 26 * kEnvelopeDb},
                                           TremoloCase{0x00, true, 6 * kEnvelopeDb},
                                           TremoloCase{0x80, false, 0.0}));

TEST_F(Opl2ChipTest, TremoloPeriodIs13440Samples) {
  chip.WriteRegister(0xBD, 0x80);
  SetCarrierOnly(0, Op{0xA1});
  Key(0, 580, 4, true);
  const auto v = Render(2 * 13440 + 1000);
  // The quietest cycle of each period: a triangle bottoms out once a period.
  auto quietest = [&](size_t from, size_t to) {
    size_t at = from;
    int lo = kFullScale + 1;
    for (size_t s = from; s + 113 <= to; s += 113) {
      const int p = Peak(v, s, s + 113);
      if (p < lo) lo = p, at = s;
    }
    return at;
  };
  const size_t a = quietest(0, 13440), b = quietest(13440, 2 * 13440);
  EXPECT_NEAR(double(b - a), 13440.0, 400.0);
  EXPECT_NEAR(double(a), 6720.0, 400.0);
}

struct VibratoCase {
  uint8_t bd;
  int max_offset;  // F-number offset at the crest, F = 580 (r = 4)
};

class Opl2Vibrato : public Opl2ChipTest, public ::testing::WithParamInterface<VibratoCase> {};

TEST_P(Opl2Vibrato, ShiftsTheFNumberInEightSteps) {
  const VibratoCase& c = GetParam();
  chip.WriteRegister(0xBD, c.bd);
  SetCarrierOnly(0, Op{0x61});
  Key(0, 580, 6, true);
  const auto v = Render(8 * 1024);
  const int half = c.max_offset / 2;
  const int offsets[8] = {0, half, c.max_offset, half, 0, -half, -c.max_offset, -half};
  const double base = 580 * 64 * kFs / (1 << 20);
  // Each step lasts 1024 samples; the first one after reset is the upward crest.
  for (int block = 0; block < 8; ++block) {
    const double hz = ZeroCrossingHz(v, block * 1024 + 8, block * 1024 + 1016);
    EXPECT_NEAR(hz / base, (580.0 + offsets[(block + 2) % 8]) / 580, 2e-4) << "block " << block;
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, Opl2Vibrato,
                         ::testing::Values(VibratoCase{0x40, 4}, VibratoCase{0x00, 2}));

// ---- waveforms ----

struct WaveCase {
  bool select_enabled;
  uint8_t wave;
  bool has_negative_half;
  double zero_fraction;  // share of samples that are exactly 0
};

class Opl2Waveform : public Opl2ChipTest, public ::testing::WithParamInterface<WaveCase> {};

TEST_P(Opl2Waveform, SelectedOnlyWhileEnabled) {
  const WaveCase& c = GetParam();
  chip.WriteRegister(0x01, c.select_enabled ? 0x20 : 0x00);
  SetCarrierOnly(0, Op{0x21, 0x00, 0xF0, 0x0F, c.wave});
  Key(0, 580, 4, true);
  const auto v = Render(11300);  // 100 cycles
  const int min = *std::min_element(v.begin(), v.end());
  const auto zeros = std::count(v.begin(), v.end(), 0);
  EXPECT_EQ(min < 0, c.has_negative_half);
  if (c.has_negative_half) {
    EXPECT_EQ(min, -kFullScale - 1);  // one's complement
  }
  EXPECT_EQ(*std::max_element(v.begin(), v.end()), kFullScale);
  EXPECT_NEAR(double(zeros) / v.size(), c.zero_fraction, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Shapes, Opl2Waveform,
                         ::testing::Values(WaveCase{true, 0, true, 0.0},   // sine
                                           WaveCase{true, 1, false, 0.5},  // half-sine
                                           WaveCase{true, 2, false, 0.0},  // |sine|
                                           WaveCase{true, 3, false, 0.5},  // pulse
                                           WaveCase{false, 1, true, 0.0},  // ignored: sine
                                           WaveCase{false, 3, true, 0.0}));

TEST_F(Opl2ChipTest, OperatorKeepsItsWaveformWhenSelectIsDisabled) {
  SetCarrierOnly(0, Op{0x21, 0x00, 0xF0, 0x0F, 2});
  chip.WriteRegister(0x01, 0x00);
  chip.WriteRegister(0xE3, 0x00);  // dropped
  Key(0, 580, 4, true);
  const auto v = Render(2000);
  EXPECT_GE(*std::min_element(v.begin(), v.end()), 0);  // still |sine|
}

// ---- connections, feedback, mixing ----

TEST_F(Opl2ChipTest, AdditiveConnectionSumsBothOperators) {
  SetChannel(0, Op{0x21}, Op{0x21}, 0x01);
  Key(0, 580, 4, true);
  const auto v = Render(2000);
  EXPECT_EQ(*std::max_element(v.begin(), v.end()), 2 * kFullScale);
  EXPECT_EQ(*std::min_element(v.begin(), v.end()), -2 * (kFullScale + 1));
}

TEST_F(Opl2ChipTest, FmConnectionModulatesTheCarriersPhase) {
  SetChannel(0, Op{0x21, 0x10}, Op{0x21}, 0x00);  // modulator 12 dB down
  Key(0, 580, 4, true);
  const auto v = Render(Opl2Chip::kSampleRate / 4);
  // Peaks stay the carrier's, the waveform gains extra crossings within each period.
  EXPECT_LE(Peak(v, 0, v.size()), kFullScale);
  int crossings = 0;
  for (size_t i = 1; i < v.size(); ++i) crossings += (v[i - 1] < 0) != (v[i] < 0);
  EXPECT_GT(crossings, 2 * 2 * 110);  // a plain 440 Hz sine crosses 220 times
}

TEST_F(Opl2ChipTest, FeedbackReshapesTheModulatorButKeepsItsPeriod) {
  SetChannel(0, Op{0x21}, kMutedOp, 0x01);
  Key(0, 580, 4, true);
  const auto plain = Render(20000);
  chip.Reset();
  chip.WriteRegister(0x01, 0x20);
  SetChannel(0, Op{0x21}, kMutedOp, 0x09);  // FB 4, additive
  Key(0, 580, 4, true);
  const auto fed = Render(20000);
  EXPECT_NE(fed, plain);
  EXPECT_NEAR(ZeroCrossingHz(fed, 0, fed.size()), ZeroCrossingHz(plain, 0, plain.size()), 0.5);
}

TEST_F(Opl2ChipTest, NineLoudChannelsSaturateInsteadOfWrapping) {
  SetChannel(0, Op{0x21}, Op{0x21}, 0x01);
  Key(0, 580, 4, true);
  const auto one = Render(500);
  chip.Reset();
  chip.WriteRegister(0x01, 0x20);
  for (int ch = 0; ch < 9; ++ch) SetChannel(ch, Op{0x21}, Op{0x21}, 0x01);
  for (int ch = 0; ch < 9; ++ch) Key(ch, 580, 4, true);
  const auto nine = Render(500);
  for (size_t i = 0; i < one.size(); ++i) {
    ASSERT_EQ(nine[i], std::clamp(9 * one[i], -32768, 32767)) << "sample " << i;
  }
  EXPECT_EQ(*std::max_element(nine.begin(), nine.end()), 32767);
  EXPECT_EQ(*std::min_element(nine.begin(), nine.end()), -32768);
}

}  // namespace
}  // namespace pc
