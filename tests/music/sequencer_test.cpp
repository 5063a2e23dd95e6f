// The sequencer driven tick by tick on a started module: notes, instruments, effects,
// slides, the order list and modules that break the layout's rules.
#include "music/sequencer.h"

#include <gtest/gtest.h>

#include "tests/music/music_test_support.h"

namespace vuriduz {
namespace {

using test::Entry;
using test::InstrumentEffect;
using test::ModuleBuilder;
using test::NoteByte;
using test::PatternData;
using test::PlayerRig;
using test::RegisterWrite;

class SequencerTest : public ::testing::Test {
 protected:
  SequencerTest() { rig.player->InstallPlayer(); }

  // Starts `builder`'s module, cut to `size` bytes when given.
  void Start(const ModuleBuilder& builder, size_t size = 0) {
    module = builder.Build();
    ASSERT_EQ(rig.player->StartMusic(module.data(), size == 0 ? module.size() : size),
              MusicPlayer::kStarted);
  }
  // Runs one tick and gives back the register writes it made.
  std::vector<RegisterWrite> Tick() {
    const size_t mark = rig.Mark();
    sequencer().SequencerTick();
    return rig.OplWrites(mark);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) sequencer().SequencerTick();
  }
  Sequencer& sequencer() { return rig.player->GetSequencer(); }
  OplVoices& voices() { return rig.player->Voices(); }

  PlayerRig rig;
  std::vector<uint8_t> module;
};

constexpr test::InstrumentRecord kPiano = {0x01, 0x02, 0x95, 0x04, 0x05, 0x06,
                                           0x07, 0x08, 0x09, 0x0A, 0x0B};

std::vector<RegisterWrite> PianoOnChannel2() {
  // Channel 2: modulator 0x22, carrier 0x25.
  return {{0x22, 0x02}, {0x25, 0x01}, {0x42, 0x04}, {0x45, 0x95}, {0x62, 0x06}, {0x65, 0x05},
          {0x82, 0x08}, {0x85, 0x07}, {0xE2, 0x0B}, {0xE5, 0x0A}, {0xC2, 0x09}};
}

std::vector<RegisterWrite> KeyOff(uint8_t reg, uint8_t value) {
  return {{reg, value}};
}

std::vector<RegisterWrite> operator+(std::vector<RegisterWrite> a,
                                     const std::vector<RegisterWrite>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(SequencerTest, NotesKeyOffLoadScaleAndKeyOn) {
  ModuleBuilder b;
  b.Instruments = {{17, kPiano}};
  b.Patterns[0] = PatternData({
      {0, {{2, NoteByte(3, 5, 17), InstrumentEffect(17, 0)}}},
      {1, {{2, NoteByte(5, 12), InstrumentEffect(0, 0)}}},       // instrument 0: keeps the piano
      {2, {{2, NoteByte(0, 15, 17), InstrumentEffect(17, 0)}}},  // key off with instrument
      {3, {{2, 0x00, InstrumentEffect(1, 12), 10}}},             // no note: instrument 1 not loaded
  });
  Start(b);
  // Note 5 is F-number 458 (1CAh); level 95h re-applied unchanged at full master volume.
  const std::vector<RegisterWrite> sound = {{0x45, 0x95}, {0xA2, 0xCA}, {0xB2, 0x2D}};
  EXPECT_EQ(Tick(), KeyOff(0xB2, 0x00) + PianoOnChannel2() + sound);
  // Note 12 is F-number 686 (2AEh).
  EXPECT_EQ(Tick(),
            (std::vector<RegisterWrite>{{0xB2, 0x0D}, {0x45, 0x95}, {0xA2, 0xAE}, {0xB2, 0x36}}));
  voices().LevelShadow[2] = 0x00;
  EXPECT_EQ(Tick(), KeyOff(0xB2, 0x16) + PianoOnChannel2());
  EXPECT_EQ(voices().LevelShadow[2], 0x95);  // as loaded, unscaled
  EXPECT_EQ(Tick(), (std::vector<RegisterWrite>{{0x45, 0x80 | (63 - 10)}}));
}

TEST_F(SequencerTest, ToneSlideStopsExactlyOnItsTarget) {
  ModuleBuilder b;
  b.Flags = 0x43;  // speed 3
  b.Patterns[0] = PatternData({
      {0, {{0, NoteByte(4, 10), InstrumentEffect(0, 3), 20}}},
      {1, {{0, NoteByte(4, 8), InstrumentEffect(0, 3), 0}}},  // 0: the speed stays 20
  });
  Start(b);
  voices().SetLinearFrequency(0, 1600);
  // The entry sounds nothing; the slide takes its first step on the same tick.
  EXPECT_EQ(Tick(), (std::vector<RegisterWrite>{{0xB0, 4 << 2 | 2},
                                                {0xA0, (1620 - 4 * 344 + 342) & 0xFF}}));
  EXPECT_EQ(voices().ToneSlideTarget[0], 4 * 344 + 611 - 342);
  Tick();
  EXPECT_EQ(voices().GetLinearFrequency(0), 1640);
  Tick();
  EXPECT_EQ(voices().GetLinearFrequency(0), 1645);
  EXPECT_EQ(voices().ToneSlideActive[0], 0);

  const uint16_t pitches[] = {1625, 1605, 1585};  // down toward 1578
  for (const uint16_t pitch : pitches) {
    Tick();
    EXPECT_EQ(voices().GetLinearFrequency(0), pitch);
  }
  // Line 2 is empty: the slide flag was cleared, nothing moves.
  EXPECT_TRUE(Tick().empty());
  EXPECT_EQ(voices().ToneSlideSpeed[0], 20);
}

TEST_F(SequencerTest, PortamentoMovesEveryTickOfItsLine) {
  ModuleBuilder b;
  b.Flags = 0x43;
  b.Patterns[0] = PatternData({
      {0, {{1, NoteByte(2, 1), InstrumentEffect(0, 1), 5}}},
      {1, {{1, 0x00, InstrumentEffect(0, 2), 10}}},
  });
  Start(b);
  const uint16_t note = 2 * 344 + 363 - 342;
  const uint16_t pitches[] = {note + 5, note + 10, note + 15, note + 5, note - 5, note - 15};
  for (const uint16_t pitch : pitches) {
    Tick();
    EXPECT_EQ(voices().GetLinearFrequency(1), pitch);
  }
  EXPECT_TRUE(Tick().empty());
}

TEST_F(SequencerTest, VolumeSlideClampsAtBothEnds) {
  struct Case {
    uint8_t Parameter;
    int Start;
    std::vector<int> Volumes;  // after each of four ticks; empty: nothing written
  };
  const Case cases[] = {
      {10, 25, {15, 5, 0, 0}}, {60, 55, {63, 63, 63, 63}}, {52, 20, {22, 24, 26, 28}}, {50, 40, {}},
      {179, 40, {0, 0, 0, 0}},  // 50 - 179 wraps to a falling step of 127
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Parameter));
    ModuleBuilder b;
    b.Flags = 0x44;
    b.Patterns[0] = PatternData({{0, {{5, 0x00, InstrumentEffect(0, 10), c.Parameter}}}});
    Start(b);
    voices().LevelShadow[5] = static_cast<uint8_t>(0x40 | (63 - c.Start));
    std::vector<int> volumes;
    for (int i = 0; i < 4; ++i) {
      for (const RegisterWrite& w : Tick()) {
        EXPECT_EQ(w.Register, 0x2A + 0x23);
        EXPECT_EQ(w.Value & 0xC0, 0x40);
        volumes.push_back(63 - (w.Value & 63));
      }
    }
    EXPECT_EQ(volumes, c.Volumes);
  }
}

TEST_F(SequencerTest, SpeedSetsTheTicksPerLine) {
  ModuleBuilder b;
  b.Flags = 0x42;
  b.Orders = {0, 1};
  b.Patterns[1] = PatternData({{0, {{0, 0x00, InstrumentEffect(0, 15), 3}}}});
  Start(b);
  // Speed 2: lines are read on ticks 1, 3, 5, ...
  Tick();
  EXPECT_EQ(sequencer().CurrentLine, 1);
  Tick();
  EXPECT_EQ(sequencer().CurrentLine, 1);
  Ticks(125);  // the tick that reads line 63
  EXPECT_EQ(sequencer().CurrentLine, 0);
  EXPECT_EQ(sequencer().OrderPosition, 1);
  // Line 0 of pattern 1 sets speed 3, and lasts 3 ticks itself.
  Ticks(1);
  Tick();
  EXPECT_EQ(sequencer().CurrentLine, 1);
  Ticks(2);
  EXPECT_EQ(sequencer().CurrentLine, 1);
  Tick();
  EXPECT_EQ(sequencer().CurrentLine, 2);

  // Speed 0: a line lasts 256 ticks.
  b.Flags = 0x40;
  Start(b);
  Tick();
  Ticks(255);
  EXPECT_EQ(sequencer().CurrentLine, 1);
  Tick();
  EXPECT_EQ(sequencer().CurrentLine, 2);
}

TEST_F(SequencerTest, PatternBreakGoesOnInTheNextPattern) {
  ModuleBuilder b;
  b.Flags = 0x43;  // speed 3
  b.Orders = {3, 4};
  b.Patterns[3] = PatternData({
      {2, {{0, 0x00, InstrumentEffect(0, 13), 64}}},  // 64 and more: ignored
      {5, {{0, 0x00, InstrumentEffect(0, 13), 10}, {1, NoteByte(4, 1), InstrumentEffect(0, 0)}}},
  });
  b.Patterns[4] = PatternData({
      {3, {{2, NoteByte(4, 1), InstrumentEffect(0, 0)}}},  // before the break target: skipped
      {12, {{3, NoteByte(4, 1), InstrumentEffect(0, 0)}}},
  });
  Start(b);
  Ticks(3 * 3);
  EXPECT_EQ(sequencer().CurrentLine, 3);  // the ignored break let line 2 end normally
  Ticks(2 * 3);
  EXPECT_TRUE(Tick().empty());  // line 5: the note after the break is not played
  EXPECT_EQ(sequencer().OrderPosition, 1);
  EXPECT_EQ(sequencer().CurrentLine, 10);
  Ticks(3);  // the break line lasts speed + 1 ticks
  EXPECT_EQ(sequencer().CurrentLine, 10);
  Tick();
  EXPECT_EQ(sequencer().CurrentLine, 11);
  Ticks(5);
  // Line 12 is the first one stored at or after the target.
  EXPECT_EQ(Tick(), (std::vector<RegisterWrite>{
                        {0xB3, 0x00}, {0x4B, 0x00}, {0xA3, 363 & 0xFF}, {0xB3, 0x31}}));
  EXPECT_EQ(sequencer().CurrentLine, 13);

  // At the last order position a break goes on at position 0; no stored line of the
  // pattern lies at or after line 10.
  b.Orders = {3};
  Start(b);
  Ticks(5 * 3 + 1);
  EXPECT_EQ(sequencer().OrderPosition, 0);
  EXPECT_EQ(sequencer().CurrentLine, 10);
  EXPECT_EQ(sequencer().PatternCursor, Sequencer::kNoCursor);
}

TEST_F(SequencerTest, OrderJumps) {
  const std::vector<Entry> note = {{0, NoteByte(4, 1), InstrumentEffect(0, 0)}};
  struct Case {
    std::string Name;
    std::vector<uint8_t> Orders;
    uint16_t PositionAfter;  // after the first 64 lines
    bool PlaysAgain;         // line 0 of pattern 0 sounds right then
  };
  const Case cases[] = {
      {"jump to 0", {0, 0x80}, 0, true},
      {"jump past the end goes to 0", {0, 0x85}, 0, true},
      {"first entry a jump: an empty pattern", {0x81, 0}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ModuleBuilder b;
    b.Orders = c.Orders;
    b.Patterns[0] = PatternData({{0, note}});
    Start(b);
    Ticks(64);
    EXPECT_EQ(sequencer().OrderPosition, c.PositionAfter);
    EXPECT_EQ(Tick().empty(), !c.PlaysAgain);
  }

  // A jump that leads only to itself stops the music and lets no note hang.
  ModuleBuilder b;
  b.Orders = {0, 0x81};
  b.Patterns[0] = PatternData({{0, note}});
  Start(b);
  Ticks(63);
  std::vector<RegisterWrite> key_offs;
  for (uint8_t ch = 0; ch < 9; ++ch)
    key_offs.push_back({static_cast<uint8_t>(0xB0 + ch),
                        static_cast<uint8_t>(voices().KeyBlockShadow[ch] & 0xDF)});
  EXPECT_EQ(Tick(), key_offs);
  EXPECT_EQ(rig.player->MusicPlaying(), 0);
  EXPECT_TRUE(Tick().empty());
}

TEST_F(SequencerTest, FieldsOutsideTheLayoutAreAbsorbed) {
  ModuleBuilder b;
  b.Instruments = {{1, kPiano}};
  b.Orders = {0, 40, 1, 2};
  b.Patterns[0] = PatternData({
      // Channel 9 has no voice: neither its note nor its speed change acts.
      {0, {{9, NoteByte(4, 1, 1), InstrumentEffect(1, 15), 7}}},
      // Notes 13, 14 and note 0 with an octave: only the effect acts.
      {1, {{0, NoteByte(4, 13), InstrumentEffect(1, 12), 63}}},
      {2,
       {{0, NoteByte(4, 14), InstrumentEffect(1, 0)}, {1, NoteByte(3, 0), InstrumentEffect(1, 0)}}},
      {3, {{0, NoteByte(0, 13), InstrumentEffect(0, 3), 9}}},  // tone slide without a pitch
  });
  b.Patterns[1] = PatternData({{0, {{4, NoteByte(4, 1), InstrumentEffect(0, 0)}}}});
  Start(b);
  EXPECT_TRUE(Tick().empty());
  EXPECT_EQ(sequencer().Speed, 1);
  EXPECT_EQ(Tick(), (std::vector<RegisterWrite>{{0x43, 0x00}}));  // volume 63
  EXPECT_TRUE(Tick().empty());
  EXPECT_TRUE(Tick().empty());
  EXPECT_EQ(voices().ToneSlideSpeed[0], 0);
  Ticks(60);
  // Pattern 40 has no table entry: 64 empty lines.
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(Tick().empty()) << i;
  EXPECT_EQ(sequencer().OrderPosition, 2);
  EXPECT_FALSE(Tick().empty());
}

TEST_F(SequencerTest, NothingIsReadPastTheGivenSize) {
  ModuleBuilder b;
  b.Orders = {0, 1};
  b.Patterns[0] = PatternData({
      {0, {{0, NoteByte(4, 1), InstrumentEffect(0, 0)}}},
      {1, {{1, 0x00, InstrumentEffect(0, 12), 20}}},
  });
  b.Patterns[1] = PatternData({{0, {{2, NoteByte(4, 1), InstrumentEffect(0, 0)}}}});
  std::vector<uint8_t> full = b.Build();
  // Cut the image just before the parameter of pattern 0's line 1; pattern 1's offset now
  // points past the end too.
  const size_t pattern0 = full[20 + 2 + 0] | full[20 + 2 + 1] << 8;
  const size_t cut = pattern0 + 4 + 4;
  ASSERT_EQ(full[cut], 20);
  Start(b, cut);
  EXPECT_FALSE(Tick().empty());
  EXPECT_TRUE(Tick().empty());
  EXPECT_EQ(sequencer().PatternCursor, Sequencer::kNoCursor);
  for (int i = 0; i < 62 + 64; ++i) ASSERT_TRUE(Tick().empty()) << i;
}

}  // namespace
}  // namespace vuriduz
