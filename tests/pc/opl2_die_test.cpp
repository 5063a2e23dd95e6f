// The OPL2 as its die runs: the DAC's word, the envelope's order inside a sample, the
// envelope ring's wrap, writes on the pins at their master clock, and the bus's limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "pc/opl2_chip.h"
#include "tests/pc/opl2_test_rig.h"
#include "tests/support/param_names.h"

namespace pc {
namespace {

using testing::Op;
using testing::Opl2Rig;

const auto kByName = vuriduz::testing::NamedBy([](const auto& c) { return c.Name(); });

template <typename... Args>
std::string Text(const char* format, Args... args) {
  char text[64];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// ---- the DAC ----

struct DacCase {
  int16_t word, sound;
  std::string Name() const { return Text("Word%d", word); }
  friend void PrintTo(const DacCase& c, std::ostream* os) { *os << c.Name(); }
};

class Opl2Dac : public ::testing::TestWithParam<DacCase> {};

TEST_P(Opl2Dac, KeepsTenBitsUnderTheSign) {
  EXPECT_EQ(Opl2Chip::DacOutput(GetParam().word), GetParam().sound);
}

// Exponent 1 keeps -512..511 whole; each exponent up drops one more low bit, toward -inf.
INSTANTIATE_TEST_SUITE_P(Words, Opl2Dac,
                         ::testing::Values(DacCase{0, 0}, DacCase{-1, -1}, DacCase{511, 511},
                                           DacCase{-512, -512}, DacCase{512, 512},
                                           DacCase{513, 512}, DacCase{-513, -514},
                                           DacCase{1023, 1022}, DacCase{1025, 1024},
                                           DacCase{4095, 4088}, DacCase{-4097, -4112},
                                           DacCase{16383, 16352}, DacCase{16384, 16384},
                                           DacCase{16447, 16384}, DacCase{32767, 32704},
                                           DacCase{-32768, -32768}, DacCase{-16385, -16448}),
                         [](const ::testing::TestParamInfo<DacCase>& info) {
                           const int w = info.param.word;
                           return (w < 0 ? "Minus" : "") + std::to_string(w < 0 ? -w : w);
                         });

TEST(Opl2DacOutput, TheSoundIsTheDacsReadingOfEachWord) {
  Opl2Rig rig;
  for (int ch = 0; ch < 9; ++ch) rig.SetChannel(ch, Op{0x21}, Op{0x21}, 0x01);
  for (int ch = 0; ch < 9; ++ch) rig.Key(ch, 580 + 7 * ch, 4, true);
  std::vector<int16_t> sound(4000), words(4000);
  rig.chip.Generate(sound.data(), sound.size(), words.data());
  int changed = 0;
  for (size_t i = 0; i < sound.size(); ++i) {
    ASSERT_EQ(sound[i], Opl2Chip::DacOutput(words[i])) << "sample " << i;
    changed += sound[i] != words[i];
  }
  EXPECT_GT(changed, 1000);  // loud words lose their low bits
}

// ---- the envelope's order ----

// A carrier-only note on channel 0 on two chips that differ in one register or in a key-off;
// both are keyed on at sample 100.
struct OrderCase {
  const char* name;
  int fnum, block;
  Op a, b;
  size_t a_off, b_off;  // the key-off's sample; SIZE_MAX: none
  size_t parts_at;      // the first sample on which the two differ
  std::string Name() const { return name; }
  friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.Name(); }
};

class Opl2EnvelopeOrder : public ::testing::TestWithParam<OrderCase> {
 protected:
  static std::vector<int16_t> Run(const Op& carrier, int fnum, int block, size_t off_at) {
    Opl2Rig rig;
    rig.SetCarrierOnly(0, carrier);
    std::vector<int16_t> v;
    const auto add = [&](size_t n) {
      const auto part = rig.Render(n);
      v.insert(v.end(), part.begin(), part.end());
    };
    add(100);
    rig.Key(0, fnum, block, true);  // key-on seen at sample 100
    if (off_at == SIZE_MAX) {
      add(600);
    } else {
      add(off_at - 100);
      rig.Key(0, fnum, block, false);
      add(700 - off_at);
    }
    return v;
  }
};

TEST_P(Opl2EnvelopeOrder, StagesChangeWhereTheDieChangesThem) {
  const OrderCase& c = GetParam();
  const auto a = Run(c.a, c.fnum, c.block, c.a_off), b = Run(c.b, c.fnum, c.block, c.b_off);
  for (size_t s = 0; s < c.parts_at; ++s) ASSERT_EQ(a[s], b[s]) << "sample " << s;
  EXPECT_NE(a[c.parts_at], b[c.parts_at]);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, Opl2EnvelopeOrder,
    ::testing::Values(
        // The key-on sample (100) sounds the old level and only turns the stage; the first
        // attack step comes at 101: AR 13 (rate 54) with the ring's low bits 2 there takes
        // 511 to 383, heard at 102, where F-number 512, block 7 and MULT 2 (128 phase
        // units a sample from the reset) reach the crest: 1 instead of 0.
        OrderCase{"FirstAttackStepIsHeardTwoSamplesAfterTheKeyOn", 512, 7,
                  Op{0x22, 0x00, 0xD0, 0x0F}, Op{0x22, 0x00, 0x00, 0x0F}, SIZE_MAX, SIZE_MAX, 102},
        // Rate 15 jumps to 0 on the key-on sample: heard at once on the next.
        OrderCase{"Rate15AttackIsHeardOnTheNextSample", 580, 4, Op{0x21, 0x00, 0xF0, 0x0F},
                  Op{0x21, 0x00, 0x00, 0x0F}, SIZE_MAX, SIZE_MAX, 101},
        // SL 1, DR 15 (4 steps a sample from 102): level 16 after sample 105; 106 sees it
        // and turns to sustain without a step; the release rate steps from 107 (EG type
        // 0), heard at 108.
        OrderCase{"SustainStartsASampleAfterTheLevelIsReached", 580, 4, Op{0x01, 0x00, 0xFF, 0x1F},
                  Op{0x01, 0x00, 0xFF, 0x10}, SIZE_MAX, SIZE_MAX, 108},
        // Decaying at DR 12 (rate 50) and keyed off at 300, where the ring's low bits (2)
        // give a step: the key-off sample still takes the decay's step (heard at 301); the
        // release, frozen at RR 0, holds from 301 while the decay steps on (heard at 302).
        OrderCase{"KeyOffSampleStepsWithTheDecaysRate", 580, 4, Op{0x21, 0x00, 0xFC, 0xF0},
                  Op{0x21, 0x00, 0xFC, 0xF0}, 300, SIZE_MAX, 302}),
    kByName);

// ---- the envelope ring ----

TEST(Opl2EnvelopeRing, CarriesIntoTheIdleSampleAfterItsWrap) {
  // The 18-bit ring wraps on sample 524,287; its carry makes every later value one ahead:
  // value u is counted at 524,285 + 2u and used on the next flagged sample. A DR 1 decay
  // (rate 6) first steps on value 1024, at sample 526,335, heard at 526,336 (two samples
  // sooner than a ring without the carry).
  auto run = [](uint8_t r60) {
    Opl2Rig rig;
    rig.SetCarrierOnly(0, Op{0x21, 0x00, r60, 0xF0});
    rig.Render(524'300);
    rig.Key(0, 580, 4, true);
    return rig.Render(526'400 - 524'300);
  };
  const auto decaying = run(0xF1), held = run(0xF0);
  constexpr size_t kHeard = 526'336 - 524'300;
  for (size_t s = 0; s < kHeard; ++s) ASSERT_EQ(decaying[s], held[s]) << "sample " << s;
  EXPECT_NE(decaying[kHeard], held[kHeard]);
}

// ---- writes on the pins ----

// A sounding note; one register write on the pins at master clock `mclk` (its index 7 us
// before) sounds exactly as the same write made between samples heard_from - 1 and
// heard_from.
struct PinCase {
  const char* name;
  int ch;
  Op mod, car;
  uint8_t c0;
  uint8_t bd;  // BDh before the write
  bool keyed;  // the note is on before the write
  uint8_t reg, value;
  uint64_t mclk;
  size_t heard_from;
  std::string Name() const { return name; }
  friend void PrintTo(const PinCase& c, std::ostream* os) { *os << c.Name(); }
};

class Opl2PinWrites : public ::testing::TestWithParam<PinCase> {
 protected:
  static constexpr size_t kLength = 1200;
  struct Setup : Opl2Rig {
    explicit Setup(const PinCase& c) {
      chip.WriteRegister(0xBD, c.bd);
      SetChannel(c.ch, c.mod, c.car, c.c0);
      Key(c.ch, 580, 4, c.keyed);
    }
  };
  static std::vector<int16_t> Between(const PinCase& c, size_t at) {
    Setup rig(c);
    auto v = rig.Render(at);
    rig.chip.WriteRegister(c.reg, c.value);
    const auto rest = rig.Render(kLength - at);
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
  }
  static std::vector<int16_t> OnThePins(const PinCase& c) {
    Setup rig(c);
    constexpr uint64_t kIndexAhead = 25;  // 7 us
    const uint64_t index_at = c.mclk - kIndexAhead;
    auto v = rig.Render(index_at / Opl2Chip::kClocksPerSample);
    rig.chip.WritePort(index_at, false, c.reg);
    const auto more = rig.Render(c.mclk / Opl2Chip::kClocksPerSample - v.size());
    v.insert(v.end(), more.begin(), more.end());
    rig.chip.WritePort(c.mclk, true, c.value);
    const auto rest = rig.Render(kLength - v.size());
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
  }
};

TEST_P(Opl2PinWrites, ReachTheSlotsAfterTheirClock) {
  const PinCase& c = GetParam();
  const auto pins = OnThePins(c);
  EXPECT_TRUE(pins == Between(c, c.heard_from));
  EXPECT_FALSE(pins == Between(c, c.heard_from + 1));
  EXPECT_FALSE(pins == Between(c, c.heard_from - 1));
}

constexpr uint64_t kPass500 = 500 * Opl2Chip::kClocksPerSample;
constexpr Op kLoud{0x21};
constexpr Op kQuietOp{0x21, 0x3F, 0x00, 0x00, 1};  // never attacks, half-sine: adds nothing

// Slot clocks (channel 0's modulators, keyed a sample later than their carriers, are kept
// silent where that would show): channel 0's carrier at 12 in its sample, channel 8's at 68. A
// register of 20h and up is taken on its target's first clock at least 12 after WR; an operator
// reads it a sample after that, a channel's carrier the same sample (its store is at index n),
// channels 0-2's modulators the sample after. BDh is written by the strobe (the first
// 4-clock edge 5 or more after WR), for every slot whose clock comes after it.
INSTANTIATE_TEST_SUITE_P(
    Clocks, Opl2PinWrites,
    ::testing::Values(PinCase{"OperatorWriteInTimeForItsClock", 0, testing::kMutedOp, kLoud, 0, 0,
                              true, 0x43, 0x10, kPass500, 501},
                      PinCase{"OperatorWriteAClockTooLate", 0, testing::kMutedOp, kLoud, 0, 0, true,
                              0x43, 0x10, kPass500 + 1, 502},
                      PinCase{"LastSlotsOperatorWriteInTime", 8, testing::kMutedOp, kLoud, 0, 0,
                              true, 0x55, 0x10, kPass500 + 56, 501},
                      PinCase{"LastSlotsOperatorWriteTooLate", 8, testing::kMutedOp, kLoud, 0, 0,
                              true, 0x55, 0x10, kPass500 + 57, 502},
                      PinCase{"Channel0KeyOnInTime", 0, kQuietOp, kLoud, 0, 0, false, 0xB0,
                              Opl2Rig::B0(580, 4, true), kPass500 - 12, 500},
                      PinCase{"Channel0KeyOnTooLate", 0, kQuietOp, kLoud, 0, 0, false, 0xB0,
                              Opl2Rig::B0(580, 4, true), kPass500 - 11, 501},
                      PinCase{"Channel3KeyOnInTime", 3, testing::kMutedOp, kLoud, 0, 0, false, 0xB3,
                              Opl2Rig::B0(580, 4, true), kPass500, 500},
                      PinCase{"Channel3KeyOnTooLate", 3, testing::kMutedOp, kLoud, 0, 0, false,
                              0xB3, Opl2Rig::B0(580, 4, true), kPass500 + 1, 501},
                      // Additive, the carrier silent: the modulator alone, keyed a sample after its
                      // carrier would be.
                      PinCase{"Channel0ModulatorKeysASampleLater", 0, kLoud, kQuietOp, 1, 0, false,
                              0xB0, Opl2Rig::B0(580, 4, true), kPass500 - 12, 501},
                      PinCase{"Channel6ModulatorKeysInTheSameSample", 6, kLoud, kQuietOp, 1, 0,
                              false, 0xB6, Opl2Rig::B0(580, 4, true), kPass500 + 12, 500},
                      // Tremolo at position 7: 1 deep, 0 shallow.
                      PinCase{"DeepTremoloBeforeTheCarriersClock", 0, testing::kMutedOp, Op{0xA1},
                              0, 0x00, true, 0xBD, 0x80, kPass500, 500},
                      PinCase{"DeepTremoloAfterTheCarriersClock", 0, testing::kMutedOp, Op{0xA1}, 0,
                              0x00, true, 0xBD, 0x80, kPass500 + 4, 501}),
    kByName);

// ---- the bus ----

// A loud carrier on channel `ch`; TL 63 written on the pins with the data `gap` master
// clocks after its index, WR of the index at `at`. Whether the note went quiet.
bool TotalLevelLanded(int ch, uint64_t at, uint64_t index_to_data, uint64_t data_to_index) {
  Opl2Rig rig;
  rig.SetCarrierOnly(ch, kLoud);
  rig.Key(ch, 580, 4, true);
  rig.Render(at / Opl2Chip::kClocksPerSample);
  const auto reg = static_cast<uint8_t>(0x40 + testing::kModOffset[ch] + 3);
  rig.chip.WritePort(at, false, reg);
  rig.chip.WritePort(at + index_to_data, true, 0x3F);
  if (data_to_index != 0) {
    rig.chip.WritePort(at + index_to_data + data_to_index, false, 0x20);  // the next index
  }
  rig.Render(10);
  const auto v = rig.Render(120);
  return *std::max_element(v.begin(), v.end()) < 100;
}

struct GapCase {
  uint64_t gap;
  int wrong;  // of the four phases of the master clock against the slot clock
  std::string Name() const { return Text("Gap%d", static_cast<int>(gap)); }
  friend void PrintTo(const GapCase& c, std::ostream* os) { *os << c.Name(); }
};

class Opl2IndexToData : public ::testing::TestWithParam<GapCase> {};

TEST_P(Opl2IndexToData, DataTooSoonIsDecodedAsTheAddress) {
  // Data 3Fh that overwrites the latch while the address strobe is open is taken as the
  // address 3Fh, which is no register: the level stays.
  int wrong = 0;
  for (uint64_t phase = 0; phase < 4; ++phase) {
    wrong += !TotalLevelLanded(0, kPass500 + phase, GetParam().gap, 0);
  }
  EXPECT_EQ(wrong, GetParam().wrong);
}

INSTANTIATE_TEST_SUITE_P(Gaps, Opl2IndexToData,
                         ::testing::Values(GapCase{4, 4}, GapCase{13, 4}, GapCase{14, 3},
                                           GapCase{15, 2}, GapCase{16, 1}, GapCase{17, 0},
                                           GapCase{25, 0}),
                         kByName);

struct LossCase {
  uint64_t gap;
  double lost_min, lost_max;  // share of the writes lost, over every carrier and WR clock
  std::string Name() const { return Text("Gap%d", static_cast<int>(gap)); }
  friend void PrintTo(const LossCase& c, std::ostream* os) { *os << c.Name(); }
};

class Opl2DataToIndex : public ::testing::TestWithParam<LossCase> {};

TEST_P(Opl2DataToIndex, NextIndexTooSoonCancelsTheWaitingWrite) {
  const LossCase& c = GetParam();
  int lost = 0, writes = 0;
  for (int ch = 0; ch < 9; ++ch) {
    for (uint64_t offset = 0; offset < Opl2Chip::kClocksPerSample; ++offset) {
      lost += !TotalLevelLanded(ch, kPass500 + offset, 25, c.gap);
      ++writes;
    }
  }
  const double share = static_cast<double>(lost) / writes;
  EXPECT_GE(share, c.lost_min);
  EXPECT_LE(share, c.lost_max);
}

// Measured on the die: none lost at 76, 60 of 1,224 at 72, 540 at 40.
INSTANTIATE_TEST_SUITE_P(Gaps, Opl2DataToIndex,
                         ::testing::Values(LossCase{76, 0, 0}, LossCase{84, 0, 0},
                                           LossCase{72, 0.01, 0.10}, LossCase{40, 0.35, 0.55}),
                         kByName);

}  // namespace
}  // namespace pc
