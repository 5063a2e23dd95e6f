#include "pc/opl2_chip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/pc/opl2_test_rig.h"
#include "tests/support/param_names.h"

namespace pc {
namespace {

// A case's name, as its test is listed and as GoogleTest prints its parameter.
template <typename... Args>
std::string Text(const char* format, Args... args) {
  char text[64];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// The name generator of every parameterised suite here: each case says what it is.
const auto kByName = vuriduz::testing::NamedBy([](const auto& c) { return c.Name(); });

constexpr double kFs = Opl2Chip::kSampleRate;
constexpr double kEnvelopeDb = 0.1875;  // one envelope step
constexpr int kFullScale = 4084;

using testing::kModOffset;
using testing::kMutedOp;
using testing::Op;
using testing::Words;

class Opl2ChipTest : public ::testing::Test, protected testing::Opl2Rig {};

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
  std::string Name() const {
    return Text("Timer%d Preset%02X Period%zu %s", timer, preset, period,
                via_generate ? "Generate" : "TimersOnly");
  }
  friend void PrintTo(const TimerCase& c, std::ostream* os) { *os << c.Name(); }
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
                      TimerCase{1, 0xC0, 256, true}, TimerCase{2, 0xFE, 32, true}),
    kByName);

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
  std::string Name() const { return Text("F%d Block%d Mult%d", fnum, block, mult_reg); }
  friend void PrintTo(const PitchCase& c, std::ostream* os) { *os << c.Name(); }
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
                                           PitchCase{690, 7, 1, 1}),   // top block, 5.2 kHz
                         kByName);

TEST_F(Opl2ChipTest, KeyOnRestartsThePhase) {
  SetCarrierOnly(0, Op{});
  Key(0, 580, 4, true);
  const auto first = Render(300);
  Key(0, 580, 4, false);
  Render(2000);
  Key(0, 580, 4, true);
  // The key-on sample itself still sounds the released note; the restart shows from the next.
  const auto again = Render(300);
  EXPECT_TRUE(std::equal(again.begin() + 1, again.end(), first.begin() + 1));
}

// ---- levels ----

struct LevelCase {
  uint8_t r40;  // KSL (bits 7-6) and TL
  int fnum, block;
  double expected_db;
  std::string Name() const {
    return Text("KSL%d TL%d F%d Block%d", r40 >> 6, r40 & 0x3F, fnum, block);
  }
  friend void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.Name(); }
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
                      LevelCase{0xC0, 1023, 7, 224 * kEnvelopeDb}),      // the largest
    kByName);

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
  std::string Name() const {
    return Text("DR%d F%d Block%d%s%s", dr, fnum, block, r20 & 0x10 ? " KSR" : "",
                nts ? " NTS" : "");
  }
  friend void PrintTo(const DecayCase& c, std::ostream* os) { *os << c.Name(); }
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
                                           DecayCase{0x20, 10, 1023, 5, false, 42}),
                         kByName);

struct SustainCase {
  uint8_t r20, r80;    // EG type in bit 5; SL and RR
  double expected_db;  // level after the decay settles; < 0 = silent
  std::string Name() const {
    return Text("%s SL%d RR%d", r20 & 0x20 ? "Sustaining" : "Percussive", r80 >> 4, r80 & 15);
  }
  friend void PrintTo(const SustainCase& c, std::ostream* os) { *os << c.Name(); }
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
                                           SustainCase{0x00, 0x5A, -1}),   // keeps falling
                         kByName);

struct ReleaseCase {
  uint8_t rr;
  int block;
  std::string Name() const { return Text("RR%d Block%d", rr, block); }
  friend void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.Name(); }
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
                                           ReleaseCase{8, 4}, ReleaseCase{5, 6}),
                         kByName);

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
  std::string Name() const {
    return Text("%s %s", bd & 0x80 ? "Deep" : "Shallow", am ? "AM" : "NoAM");
  }
  friend void PrintTo(const TremoloCase& c, std::ostream* os) { *os << c.Name(); }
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
                                           TremoloCase{0x80, false, 0.0}),
                         kByName);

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
  std::string Name() const { return bd & 0x40 ? "Deep" : "Shallow"; }
  friend void PrintTo(const VibratoCase& c, std::ostream* os) { *os << c.Name(); }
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
  // Each step lasts 1024 samples; the position starts at 0 at reset.
  for (int block = 0; block < 8; ++block) {
    const double hz = ZeroCrossingHz(v, block * 1024 + 8, block * 1024 + 1016);
    EXPECT_NEAR(hz / base, (580.0 + offsets[block]) / 580, 2e-4) << "block " << block;
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, Opl2Vibrato,
                         ::testing::Values(VibratoCase{0x40, 4}, VibratoCase{0x00, 2}), kByName);

// ---- waveforms ----

struct WaveCase {
  bool select_enabled;
  uint8_t wave;
  bool has_negative_half;
  double zero_fraction;  // share of samples that are exactly 0
  std::string Name() const {
    static constexpr const char* kShapes[4] = {"Sine", "HalfSine", "AbsSine", "Pulse"};
    return Text("Wave%d %s", wave, select_enabled ? kShapes[wave & 3] : "SelectOff");
  }
  friend void PrintTo(const WaveCase& c, std::ostream* os) { *os << c.Name(); }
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
                                           WaveCase{false, 3, true, 0.0}),
                         kByName);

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
  // Two equal operators, additive: each is half of the channel's sum.
  SetChannel(0, Op{0x21}, Op{0x21}, 0x01);
  Key(0, 580, 4, true);
  const auto one = Render(500);
  chip.Reset();
  chip.WriteRegister(0x01, 0x20);
  for (int ch = 0; ch < 9; ++ch) SetChannel(ch, Op{0x21}, Op{0x21}, 0x01);
  for (int ch = 0; ch < 9; ++ch) Key(ch, 580, 4, true);
  const auto nine = Render(500);
  for (size_t i = 1; i < one.size(); ++i) {
    // Channels 6-8's carriers come after the sum's hand-over: they are in the next sample.
    const int sum = 6 * one[i] + 3 * (one[i] / 2 + one[i - 1] / 2);
    ASSERT_EQ(nine[i], std::clamp(sum, -32768, 32767)) << "sample " << i;
  }
  EXPECT_EQ(*std::max_element(nine.begin(), nine.end()), 32767);
  EXPECT_EQ(*std::min_element(nine.begin(), nine.end()), -32768);
}

// ---- inside one sample ----

// A register write made between sample at - 1 and sample at.
struct TimedWrite {
  size_t at;
  uint8_t reg, value;
};

// Renders n samples with the writes (in time order) landing between samples.
std::vector<int16_t> RenderScript(Opl2Chip& chip, const std::vector<TimedWrite>& writes, size_t n) {
  std::vector<int16_t> v;
  size_t done = 0;
  for (const TimedWrite& w : writes) {
    const auto part = Words(chip, w.at - done);
    v.insert(v.end(), part.begin(), part.end());
    done = w.at;
    chip.WriteRegister(w.reg, w.value);
  }
  const auto part = Words(chip, n - done);
  v.insert(v.end(), part.begin(), part.end());
  return v;
}

// Channel 0 at F-number 580, block 4 (439.98 Hz): B0h with and without the key.
constexpr uint8_t kOn = 0x32, kOff = 0x12;

TEST_F(Opl2ChipTest, NoteStartsOneSampleAfterItsKeyOnWithThePhaseAlreadyMoved) {
  SetCarrierOnly(0, Op{0x21});
  Key(0, 580, 4, true);
  // Sample 0 still has the level (511) and phase (0) of before. The reset phase then takes
  // the sample's increment (4640, 9.06 phase units), so the sine sounds from phase 9 at full
  // level: magnitudes of phases 9, 18, 27, 36 by the log-sine and exponent tables.
  const auto v = Render(5);
  EXPECT_EQ(v, (std::vector<int16_t>{0, 238, 463, 686, 906}));
}

// The same carrier-only note on two chips that differ only in a few timed writes.
struct TwinCase {
  const char* name;
  Op carrier;
  std::vector<TimedWrite> a, b;
  size_t agree_from, agree_to;  // the two renders are equal on these samples
  size_t parts_at;              // and differ on this one (SIZE_MAX: nowhere checked)
};

void PrintTo(const TwinCase& c, std::ostream* os) {
  *os << c.name;
}

class Opl2Twins : public Opl2ChipTest, public ::testing::WithParamInterface<TwinCase> {
 protected:
  std::vector<int16_t> Run(const std::vector<TimedWrite>& writes) {
    chip.Reset();
    chip.WriteRegister(0x01, 0x20);
    SetCarrierOnly(0, GetParam().carrier);
    Key(0, 580, 4, false);  // the phases run from here on
    return RenderScript(chip, writes, 3000);
  }
};

TEST_P(Opl2Twins, PartWhereTheSampleOrderSays) {
  const TwinCase& c = GetParam();
  const auto a = Run(c.a), b = Run(c.b);
  for (size_t s = c.agree_from; s < c.agree_to; ++s) {
    ASSERT_EQ(a[s], b[s]) << "sample " << s;
  }
  if (c.parts_at != SIZE_MAX) {
    EXPECT_NE(a[c.parts_at], b[c.parts_at]);
  }
}

constexpr Op kSlowRelease{0x21, 0x00, 0xF0, 0x04};
constexpr Op kTremoloOn{0xA1};
constexpr Op Decaying(uint8_t dr) {
  return Op{0x21, 0x00, static_cast<uint8_t>(0xF0 | dr), 0xFF};  // SL 15: falls all the way
}

INSTANTIATE_TEST_SUITE_P(
    Timing, Opl2Twins,
    ::testing::Values(
        // Key bits are read once a sample: off and on between the same two samples is
        // nothing at all.
        TwinCase{"OffAndOnInOneSampleIsNoReKey",
                 Op{},
                 {{0, 0xB0, kOn}, {500, 0xB0, kOff}, {500, 0xB0, kOn}},
                 {{0, 0xB0, kOn}},
                 0,
                 3000,
                 SIZE_MAX},
        // The key-off sample still steps with the sustain's rate (none: EG type 1); the
        // release's first step (RR 15: 4 steps) comes a sample later and is heard after it.
        TwinCase{"KeyOffShowsTwoSamplesLate",
                 Op{},
                 {{0, 0xB0, kOn}, {500, 0xB0, kOff}},
                 {{0, 0xB0, kOn}},
                 0,
                 502,
                 502},
        // The key-on sample sounds the released note: its running phase, its level.
        TwinCase{"KeyOnSampleSoundsTheOldNote",
                 kSlowRelease,
                 {{0, 0xB0, kOn}, {500, 0xB0, kOff}, {2000, 0xB0, kOn}},
                 {{0, 0xB0, kOn}, {500, 0xB0, kOff}},
                 0,
                 2001,
                 2001},
        // Off and on one sample apart is a re-key: from the sample after, it is a fresh
        // note begun at the same moment.
        TwinCase{"ReKeyOneSampleApartIsAFreshNote",
                 Op{},
                 {{0, 0xB0, kOn}, {500, 0xB0, kOff}, {501, 0xB0, kOn}},
                 {{501, 0xB0, kOn}},
                 502,
                 3000,
                 501},
        // A rate-15 attack reaches 0 on its key-on sample (0); sample 1 turns to decay
        // without a step; the decay steps from sample 2 where the envelope clock lets it
        // (heard one later). The ring counts on the odd samples and is read after them, the
        // first value 1: at sample 2 its low bits say no step for rate 50 (hi 12, lo 2),
        // sample 3 is flagged (a step); rate 46 steps on value 1 (sample 3); rate 18 on
        // value 128, counted at sample 255 and used at 257.
        TwinCase{"DecayRate12StepsFirstAtSample3",
                 Decaying(12),
                 {{0, 0xB0, kOn}},
                 {{0, 0x63, 0xF0}, {0, 0xB0, kOn}},
                 0,
                 4,
                 4},
        TwinCase{"DecayRate11StepsFirstAtSample3",
                 Decaying(11),
                 {{0, 0xB0, kOn}},
                 {{0, 0x63, 0xF0}, {0, 0xB0, kOn}},
                 0,
                 4,
                 4},
        TwinCase{"DecayRate4StepsFirstAtSample257",
                 Decaying(4),
                 {{0, 0xB0, kOn}},
                 {{0, 0x63, 0xF0}, {0, 0xB0, kOn}},
                 0,
                 258,
                 258},
        // The tremolo starts at position 0; each step is asked for after sample 64k + 63,
        // worked out during the next and latched for sample 64k + 65. Its value first
        // reaches 1 at position 4 when deep (sample 257), 16 when shallow (1025).
        TwinCase{"DeepTremoloFirstBitesAtSample257",
                 kTremoloOn,
                 {{0, 0xBD, 0x80}, {0, 0xB0, kOn}},
                 {{0, 0xBD, 0x80}, {0, 0x23, 0x21}, {0, 0xB0, kOn}},
                 0,
                 257,
                 257},
        TwinCase{"ShallowTremoloFirstBitesAtSample1025",
                 kTremoloOn,
                 {{0, 0xB0, kOn}},
                 {{0, 0x23, 0x21}, {0, 0xB0, kOn}},
                 0,
                 1025,
                 1025},
        // The depth is read by each slot as it runs: a new one is heard in the sample after
        // its write (position 30: 1 shallow, 7 deep).
        TwinCase{"TremoloDepthChangeIsHeardAtOnce",
                 kTremoloOn,
                 {{0, 0xB0, kOn}, {2000, 0xBD, 0x80}},
                 {{0, 0xB0, kOn}},
                 0,
                 2000,
                 2000}),
    [](const ::testing::TestParamInfo<TwinCase>& info) { return std::string(info.param.name); });

TEST_F(Opl2ChipTest, SilentModulatorsNegativeHalfMovesTheCarrierByOne) {
  // Under a muted sine modulator (MULT 1/2, 220 Hz) and a muted half-sine one: the carrier's
  // phase is one unit back exactly where the sine modulator sounds its negative half, -1.
  auto render = [&](uint8_t mod_wave) {
    chip.Reset();
    chip.WriteRegister(0x01, 0x20);
    Op mod = kMutedOp;
    mod.wave = mod_wave;
    SetChannel(0, mod, Op{0x21}, 0x00);
    Key(0, 580, 4, true);
    return Render(4000);
  };
  const auto sine = render(0), half = render(1);
  int negative = 0, moved = 0;
  for (size_t s = 1; s < sine.size(); ++s) {
    // The modulator's increment is 2320; sample s sounds the phase s increments on.
    const bool neg = ((s * 2320) >> 9 & 512) != 0;
    if (!neg) {
      ASSERT_EQ(sine[s], half[s]) << "sample " << s;
      continue;
    }
    ++negative;
    moved += sine[s] != half[s];
  }
  EXPECT_GT(negative, 1900);
  EXPECT_GT(moved, negative * 3 / 4);  // a one-unit step changes all but the crests
}

// A slot at the bottom of its envelope outside attack is muted: left out of the sum, its -1s
// too. Silent slots that are not muted still add the sine's -1 on its negative half.
struct SilentCase {
  const char* name;
  Op carrier;
  int fnum, block;
  bool release;     // key on, then off until the release is over
  bool minus_ones;  // the sum has the -1s of the negative half
  std::string Name() const { return name; }
  friend void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.Name(); }
};

class Opl2Silent : public Opl2ChipTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(Opl2Silent, OnlyMutedSlotsAreLeftOutOfTheSum) {
  const SilentCase& c = GetParam();
  SetCarrierOnly(0, c.carrier);
  Key(0, c.fnum, c.block, true);
  Render(1000);
  if (c.release) {
    Key(0, c.fnum, c.block, false);
    Render(1000);  // RR 15 mutes it within 130 samples
  }
  const auto v = Render(Opl2Chip::kSampleRate / 10);
  int negative = 0;
  for (size_t s = 0; s < v.size(); ++s) {
    ASSERT_TRUE(v[s] == 0 || v[s] == -1) << "sample " << s << ": " << v[s];
    negative += v[s] == -1;
  }
  if (c.minus_ones) {
    EXPECT_NEAR(double(negative) / v.size(), 0.5, 0.02);
  } else {
    EXPECT_EQ(negative, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Slots, Opl2Silent,
    ::testing::Values(SilentCase{"Released", Op{0x21}, 580, 4, true, false},
                      // AR 0: keyed, but the attack never leaves 1FFh
                      SilentCase{"StuckInAttack", Op{0x21, 0x00, 0x00, 0x0F}, 580, 4, false, true},
                      // TL 63 and 6 dB/octave at the top: 476 units down, envelope at 0
                      SilentCase{"SilencedByItsLevels", Op{0x21, 0xFF}, 1023, 7, false, true}),
    kByName);

TEST_F(Opl2ChipTest, RenderingInPiecesChangesNothing) {
  // Busy voices (vibrato, tremolo, feedback, every waveform, releases down to silence and
  // re-keys) rendered in one call per write and in small uneven pieces.
  std::vector<TimedWrite> writes = {{0, 0xBD, 0xC0}};
  for (int ch = 0; ch < 9; ++ch) {
    const auto m = kModOffset[ch], c = static_cast<uint8_t>(m + 3);
    const uint8_t rr = static_cast<uint8_t>(7 + ch);
    const std::vector<TimedWrite> set_up = {
        {0, static_cast<uint8_t>(0x20 + m), static_cast<uint8_t>(ch & 1 ? 0xC1 : 0x41)},
        {0, static_cast<uint8_t>(0x20 + c), static_cast<uint8_t>(ch & 2 ? 0xE1 : 0x21)},
        {0, static_cast<uint8_t>(0x40 + m), static_cast<uint8_t>(0x10 + ch)},
        {0, static_cast<uint8_t>(0x60 + m), 0xF4},
        {0, static_cast<uint8_t>(0x60 + c), static_cast<uint8_t>(0xA2 + 0x10 * (ch % 4))},
        {0, static_cast<uint8_t>(0x80 + m), static_cast<uint8_t>(0x40 | rr)},
        {0, static_cast<uint8_t>(0x80 + c), static_cast<uint8_t>(0x30 | rr)},
        {0, static_cast<uint8_t>(0xE0 + m), static_cast<uint8_t>(ch & 3)},
        {0, static_cast<uint8_t>(0xE0 + c), static_cast<uint8_t>((ch >> 2) & 3)},
        {0, static_cast<uint8_t>(0xC0 + ch), static_cast<uint8_t>(((ch % 8) << 1) | (ch & 1))},
        {0, static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(0x40 + 13 * ch)}};
    writes.insert(writes.end(), set_up.begin(), set_up.end());
  }
  for (size_t t = 0; t < 5; ++t) {
    for (int ch = 0; ch < 9; ++ch) {
      const auto b0 = static_cast<uint8_t>(0xB0 + ch);
      const auto block = static_cast<uint8_t>((2 + ch % 5) << 2);
      writes.push_back({t * 4000 + 37 * ch, b0, static_cast<uint8_t>(0x21 | block)});
      writes.push_back({t * 4000 + 1500 + 101 * ch, b0, static_cast<uint8_t>(0x01 | block)});
    }
  }
  std::stable_sort(writes.begin(), writes.end(),
                   [](const TimedWrite& x, const TimedWrite& y) { return x.at < y.at; });
  const size_t n = 20000;
  const auto whole = RenderScript(chip, writes, n);

  chip.Reset();
  chip.WriteRegister(0x01, 0x20);
  std::vector<int16_t> pieces(n), sound(n);
  size_t done = 0, w = 0, step = 0;
  while (done < n) {
    while (w < writes.size() && writes[w].at == done) {
      chip.WriteRegister(writes[w].reg, writes[w].value);
      ++w;
    }
    size_t len = 1 + step++ % 13;
    len = std::min(len, n - done);
    if (w < writes.size()) len = std::min(len, writes[w].at - done);
    chip.Generate(sound.data() + done, len, pieces.data() + done);
    done += len;
  }
  for (size_t s = 0; s < n; ++s) ASSERT_EQ(pieces[s], whole[s]) << "sample " << s;
}

}  // namespace
}  // namespace pc
