// The OPL2's rhythm mode (BDh bit 5: channels 6-8 as five drums) and CSM (08h bit 7: timer
// 1's overflow keys every slot), against values worked out from the die's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "pc/opl2_chip.h"
#include "tests/pc/opl2_test_rig.h"
#include "tests/support/param_names.h"

namespace pc {
namespace {

using testing::kMutedOp;
using testing::Op;
using testing::Opl2Rig;

const auto kByName = vuriduz::testing::NamedBy([](const auto& c) { return c.Name(); });

constexpr Op kLoud{0x21};
constexpr Op kQuiet{0x21, 0x3F, 0x00, 0x00, 1};  // never attacks, half-sine: adds nothing

// ---- drums that are channels: the bass drum and the tom-tom ----

// A drum keyed by its BDh bit against the same operators as a melodic channel keyed by its
// B-register: the drum is the reference doubled, sample for sample.
struct DrumCase {
  const char* name;
  int ch;
  Op drum_mod, drum_car;
  uint8_t drum_c0;
  Op ref_mod, ref_car;
  uint8_t ref_c0;
  uint8_t bd_key;
  std::string Name() const { return name; }
  friend void PrintTo(const DrumCase& c, std::ostream* os) { *os << c.Name(); }
};

class Opl2ChannelDrums : public ::testing::TestWithParam<DrumCase> {};

TEST_P(Opl2ChannelDrums, SoundTwiceAsLoudAsTheirMelodicSlots) {
  const DrumCase& c = GetParam();
  Opl2Rig drum;
  drum.SetChannel(c.ch, c.drum_mod, c.drum_car, c.drum_c0);
  drum.Key(c.ch, 580, 4, false);
  drum.chip.WriteRegister(0xBD, static_cast<uint8_t>(0x20 | c.bd_key));
  Opl2Rig ref;
  ref.SetChannel(c.ch, c.ref_mod, c.ref_car, c.ref_c0);
  ref.Key(c.ch, 580, 4, true);
  const auto d = drum.Render(3000), r = ref.Render(3000);
  for (size_t s = 0; s < d.size(); ++s) ASSERT_EQ(d[s], 2 * r[s]) << "sample " << s;
  EXPECT_GT(*std::max_element(d.begin(), d.end()), 4000);
}

INSTANTIATE_TEST_SUITE_P(
    Drums, Opl2ChannelDrums,
    ::testing::Values(
        // Channel 6 in FM: the modulator drives the carrier as in a melodic channel.
        DrumCase{"BassDrumFm", 6, Op{0x21, 0x10}, kLoud, 0x00, Op{0x21, 0x10}, kLoud, 0x00, 0x10},
        // Additive: the bass drum's modulator is never heard, only its carrier.
        DrumCase{"BassDrumAdditiveHearsOnlyItsCarrier", 6, kLoud, kLoud, 0x01, kQuiet, kLoud, 0x01,
                 0x10},
        // Channel 8's modulator alone, its channel's feedback 7 ignored; the cymbal (the
        // carrier) is not keyed and stays muted.
        DrumCase{"TomTomWithoutFeedback", 8, kLoud, kLoud, 0x0E, kLoud, kQuiet, 0x01, 0x04}),
    kByName);

// ---- drums with phases of their own: hi-hat, snare, top cymbal ----

// The hi-hat's phase source (channel 7's modulator) and the cymbal's (channel 8's
// carrier) held still at known phases: each is run at 1 phase unit a sample (F-number
// 512, block 1) for that many samples from its key-on, then stopped at F-number 0. A
// drum's own key-on sets its own phase back to 0: the hi-hat's h, the cymbal's c.
struct PhaseCase {
  const char* name;
  uint8_t bd_key;
  int h, c;                  // the 10-bit phases the sources stand at
  std::set<int16_t> values;  // what the drum sounds, from its key-on's sample + 1 on
  std::string Name() const { return name; }
  friend void PrintTo(const PhaseCase& c, std::ostream* os) { *os << c.Name(); }
};

class Opl2PhaseDrums : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(Opl2PhaseDrums, SoundWhatTheirPhaseBitsSay) {
  const PhaseCase& c = GetParam();
  Opl2Rig rig;
  for (int ch = 7; ch <= 8; ++ch) rig.SetChannel(ch, kLoud, kLoud, 0x00);
  rig.chip.WriteRegister(0xBD, 0x20);
  // Key every source so its phase starts at 0, then move it on to h and c.
  rig.Key(7, 512, 1, true);
  rig.Key(8, 512, 1, true);
  const int first = std::min(c.h, c.c), second = std::max(c.h, c.c);
  rig.Render(static_cast<size_t>(first));
  const int stops_first = c.h <= c.c ? 7 : 8;
  rig.Key(stops_first, 0, 0, true);
  rig.Render(static_cast<size_t>(second - first));
  rig.Key(15 - stops_first, 0, 0, true);
  rig.Render(10);
  // Off with the channels' own keys: only the drum's BDh bit keys it now.
  rig.Key(7, 0, 0, false);
  rig.Key(8, 0, 0, false);
  rig.Render(200);  // RR 15: the released slots are muted by now
  rig.chip.WriteRegister(0xBD, static_cast<uint8_t>(0x20 | c.bd_key));
  const auto v = rig.Render(4000);
  std::map<int16_t, int> seen;
  for (size_t s = 3; s < v.size(); ++s) ++seen[v[s]];
  std::set<int16_t> values;
  for (const auto& [value, count] : seen) {
    values.insert(value);
    // Two values come from the noise: each about half of the time.
    if (c.values.size() == 2) {
      EXPECT_GT(count, 1200) << value;
    }
  }
  EXPECT_EQ(values, c.values);
}

// Doubled magnitudes at level 0: phase 100h is the crest (4084), 300h the negative crest
// (-4085), 0 gives 12, 200h -13, D0h 3912, 34h 1292. X = (h2 ^ h7) | (c5 ^ h3) | (c5 ^ c3).
INSTANTIATE_TEST_SUITE_P(Drums, Opl2PhaseDrums,
                         ::testing::Values(
                             // X = 0: bit 9 clear, D0h or 34h by the noise.
                             PhaseCase{"HiHatAtPhaseZero", 0x01, 0, 0, {7824, 2584}},
                             // h2 ^ h7 = 1: X = 1, bit 9 set.
                             // c5 ^ c3 = 1: X = 1, bit 9 set.
                             PhaseCase{"HiHatWithTheCymbalsBits", 0x01, 0, 8, {-7826, -2586}},
                             // The cymbal's phase is 100h, or 300h with X.
                             PhaseCase{"TopCymbalAtPhaseZero", 0x02, 0, 0, {8168}},
                             PhaseCase{"TopCymbalWithH2", 0x02, 4, 0, {-8170}},
                             PhaseCase{"TopCymbalWithH3", 0x02, 8, 0, {-8170}},
                             PhaseCase{"TopCymbalWithH2AndH7", 0x02, 132, 0, {8168}},
                             // The snare: bit 9 = h8, bit 8 = h8 ^ noise.
                             PhaseCase{"SnareAtPhaseZero", 0x08, 0, 0, {24, 8168}},
                             PhaseCase{"SnareWithH8", 0x08, 256, 0, {-26, -8170}}),
                         kByName);

TEST(Opl2Rhythm, ChannelSevensKeyKeysTheHiHatAndTheSnare) {
  auto run = [](uint8_t bd, bool b7_key) {
    Opl2Rig rig;
    rig.SetChannel(7, kLoud, kLoud, 0x00);
    rig.chip.WriteRegister(0xBD, bd);
    rig.Key(7, 0, 0, b7_key);
    return rig.Render(2000);
  };
  const auto both = run(0x20 | 0x09, false), keyed = run(0x20, true);
  EXPECT_TRUE(both == keyed);
  EXPECT_NE(*std::max_element(both.begin(), both.end()), 0);
}

// ---- CSM ----

struct CsmCase {
  const char* name;
  bool csm_first;              // 08h's CSM bit set before timer 1 is started (the start strobe too)
  bool keyed;                  // channel 0's own key
  std::vector<int16_t> start;  // the first samples
  std::string Name() const { return name; }
  friend void PrintTo(const CsmCase& c, std::ostream* os) { *os << c.Name(); }
};

class Opl2Csm : public ::testing::TestWithParam<CsmCase> {};

// Timer 1 at preset FFh overflows at the end of every fourth sample (3, 7, ...); CSM keys
// every slot on the sample after. A carrier at AR 15 and RR 0 restarts its phase on each:
// 9, 18, 27, 36 phase units give 238, 463, 686, 906, and the key-on sample sounds the last.
TEST_P(Opl2Csm, TimerOneKeysEverySlotForOneSample) {
  const CsmCase& c = GetParam();
  Opl2Rig rig;
  rig.SetCarrierOnly(0, Op{0x21, 0x00, 0xF0, 0x00});
  rig.Key(0, 580, 4, c.keyed);
  rig.chip.WriteRegister(0x02, 0xFF);
  if (c.csm_first) rig.chip.WriteRegister(0x08, 0x80);
  rig.chip.WriteRegister(0x04, 0x01);
  rig.chip.WriteRegister(0x08, 0x80);
  const auto v = rig.Render(c.start.size());
  EXPECT_EQ(v, c.start);
}

INSTANTIATE_TEST_SUITE_P(
    Pulses, Opl2Csm,
    ::testing::Values(CsmCase{"OverflowsKeyTheSlots",
                              false,
                              false,
                              {0, 0, 0, 0, 0, 238, 463, 686, 906, 238, 463, 686, 906, 238}},
                      CsmCase{"StartingTheTimerKeysThemToo",
                              true,
                              false,
                              {0, 238, 463, 686, 906, 238, 463, 686, 906, 238}},
                      // A keyed slot is not in release: the pulses change nothing.
                      CsmCase{"KeyedSlotsGoOn",
                              false,
                              true,
                              {0, 238, 463, 686, 906, 1126, 1342, 1550, 1760, 1961}}),
    kByName);

}  // namespace
}  // namespace pc
