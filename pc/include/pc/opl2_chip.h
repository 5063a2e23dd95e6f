#pragma once
// Yamaha YM3812 (OPL2): two timers, the status port, nine two-operator FM channels, rhythm
// mode and CSM, rendered at the chip's own rate (master clock / 72) pass by pass as the die
// runs them. Writes come either on the pins (WritePort: the address and data ports with the
// master clock of each WR, the bus's timing rules and the slot each write reaches) or as
// plain register writes between two samples (WriteRegister, as a VGM file gives them).
// The output is the YM3014 DAC's reconstruction of each sample's 16-bit word; the word
// itself (the accumulator, saturated) is there for tests.
//
// Registers (index at the address port, value at the data port):
//   01h      bit 5    waveform select enable: while clear, E0h-F5h writes are dropped
//   02h      bits 7-0 timer 1 preset; it counts up every 4 samples (80 us)
//   03h      bits 7-0 timer 2 preset; it counts up every 16 samples (320 us)
//   04h      bit 7    clear both timer flags and the IRQ; the other bits of this write are
//                     not looked at
//            bit 6    mask timer 1 (its flag stays clear)   bit 5  mask timer 2
//            bit 1    run timer 2                           bit 0  run timer 1
//   08h      bit 7    CSM: each timer 1 overflow keys every slot for one sample
//            bit 6    note select: key scale rate takes F-number bit 8 instead of bit 9
//   20h-35h  one operator each
//            bit 7    tremolo on                            bit 6  vibrato on
//            bit 5    envelope type: 1 holds at the sustain level, 0 keeps falling there
//            bit 4    key scale rate: the full octave offset instead of a quarter of it
//            bits 3-0 frequency multiple (1/2, 1 ... 10, 10, 12, 12, 15, 15)
//   40h-55h  bits 7-6 key scale level (off, 3, 1.5, 6 dB an octave)
//            bits 5-0 total level, 0.75 dB a step, 0 loudest
//   60h-75h  bits 7-4 attack rate                       bits 3-0 decay rate (0 = frozen)
//   80h-95h  bits 7-4 sustain level, 3 dB a step (15 = all the way down)
//            bits 3-0 release rate
//   A0h-A8h  one channel each: F-number bits 7-0
//   B0h-B8h  bit 5    key on (both operators of the channel)
//            bits 4-2 block (octave)                    bits 1-0 F-number bits 9-8
//   BDh      bit 7    deep tremolo (4.875 dB instead of 1.125 dB)
//            bit 6    deep vibrato (14 cents instead of 7)
//            bit 5    rhythm mode: channels 6-8 become five drums
//            bits 4-0 the drums' keys: bass drum, snare, tom-tom, top cymbal, hi-hat
//   C0h-C8h  bits 3-1 modulator feedback (0 = none)
//            bit 0    connection: 0 the modulator drives the carrier's phase (FM), 1 both
//                     are heard (additive)
//   E0h-F5h  bits 1-0 waveform: 0 sine, 1 half sine, 2 |sine|, 3 rising quarters of |sine|
// The operator registers use the low five index bits 00h-05h, 08h-0Dh and 10h-15h; in each
// group of six, channels n, n+1, n+2 have their modulators at offsets 0-2 and their carriers
// at offsets 3-5. A channel number's low nibble 9 or E also reaches channel 0, A or F
// channel 1 and B channel 2 (the die's decoder ignores a bit there).
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

class Opl2Chip {
 public:
  // 3,579,545 Hz / 72, rounded: the one sample rate of the machine's sound. One sample is
  // one pass of the die over its 18 operator slots, 72 master clocks.
  static constexpr int kSampleRate = 49716;
  static constexpr int kClocksPerSample = 72;
  // The master clock the machine runs the chip at: 72 a sample of the machine's rate, so
  // that passes and samples stay one grid (2 ppm above the card's 3,579,545 Hz crystal).
  static constexpr uint32_t kMasterClockHz = kSampleRate * kClocksPerSample;

  Opl2Chip();  // as after power-on reset
  void Reset();

  // A register write between two samples: every slot of the next sample Generate renders
  // sees it (the tests' and the benchmarks' writes).
  void WriteRegister(uint8_t reg, uint8_t value);
  // A write on the pins: WR falls at master clock `mclk` (counted from reset, never going
  // back, and not inside a sample already rendered), on the data port or the address port.
  // Both ports share one data latch, which a decode strobe 5-8 clocks after WR reads for 8
  // clocks: a write while the last one's strobe is open changes what that strobe decodes
  // (data 16 or fewer clocks after its index is taken as the address). A register of 20h
  // and up then waits for its slot's clock, 12 to 83 clocks after WR; the next index
  // write's strobe, if it comes first, cancels it. Registers below 20h and BDh are written
  // by the strobe itself. A sooner write than the die allows is not refused: it fares as on
  // a card.
  void WritePort(uint64_t mclk, bool data_port, uint8_t value);
  // A register write whose data WR falls at master clock `mclk`, its index in good time
  // before: it reaches the slots as a write on the pins does, but no bus rule applies, so
  // any number may come at one clock (a VGM file's writes at their time).
  void WriteRegisterAt(uint64_t mclk, uint8_t reg, uint8_t value) { QueueWrite(mclk, reg, value); }

  // bit 7 = IRQ (either flag), bit 6 = timer 1 flag, bit 5 = timer 2 flag, low bits 06h.
  uint8_t ReadStatus() const;
  // Renders the next count samples: what the DAC makes of each (the sound), and, when
  // `accumulator` is given, the 16-bit word the die hands it (the sum, saturated). Runs
  // the timers along.
  void Generate(int16_t* out, size_t count, int16_t* accumulator = nullptr);
  // Runs the timers only, for when no sound is wanted; the sound's clock moves along.
  void AdvanceTimersOnly(size_t count);
  // Runs the timers up to the start of sample `sample` (if they are not there yet), ahead of
  // the sound, for a status read inside a sample not rendered yet.
  void RunTimersTo(uint64_t sample);
  // Samples rendered (or passed over by AdvanceTimersOnly) since reset.
  uint64_t SamplesDone() const { return pass_; }

  // The YM3014's reconstruction of a word: a 3-bit exponent and a 10-bit mantissa keep
  // the top bits under the sign, the low exponent - 1 bits are lost (toward -infinity).
  static int16_t DacOutput(int16_t word);

 private:
  // One accessor per register field, named as in the map above.
  static constexpr bool WaveSelectEnable(uint8_t r01) { return r01 & 0x20; }
  static constexpr bool ClearFlags(uint8_t r04) { return r04 & 0x80; }
  static constexpr bool MaskTimer1(uint8_t r04) { return r04 & 0x40; }
  static constexpr bool MaskTimer2(uint8_t r04) { return r04 & 0x20; }
  static constexpr bool RunTimer2(uint8_t r04) { return r04 & 0x02; }
  static constexpr bool RunTimer1(uint8_t r04) { return r04 & 0x01; }
  static constexpr bool CompositeSine(uint8_t r08) { return r08 & 0x80; }
  static constexpr bool NoteSelect(uint8_t r08) { return r08 & 0x40; }
  static constexpr bool TremoloOn(uint8_t r20) { return r20 & 0x80; }
  static constexpr bool VibratoOn(uint8_t r20) { return r20 & 0x40; }
  static constexpr bool HoldAtSustain(uint8_t r20) { return r20 & 0x20; }
  static constexpr bool FullKeyScaleRate(uint8_t r20) { return r20 & 0x10; }
  static constexpr uint8_t Multiple(uint8_t r20) { return r20 & 0x0F; }
  static constexpr uint8_t KeyScaleLevel(uint8_t r40) { return r40 >> 6; }
  static constexpr uint8_t TotalLevel(uint8_t r40) { return r40 & 0x3F; }
  static constexpr uint8_t AttackRate(uint8_t r60) { return r60 >> 4; }
  static constexpr uint8_t DecayRate(uint8_t r60) { return r60 & 0x0F; }
  static constexpr uint8_t SustainLevel(uint8_t r80) { return r80 >> 4; }
  static constexpr uint8_t ReleaseRate(uint8_t r80) { return r80 & 0x0F; }
  static constexpr bool KeyOn(uint8_t rb0) { return rb0 & 0x20; }
  static constexpr uint8_t Block(uint8_t rb0) { return (rb0 >> 2) & 7; }
  static constexpr uint16_t FNumberHigh(uint8_t rb0) { return (rb0 & 3) << 8; }
  static constexpr bool DeepTremolo(uint8_t rbd) { return rbd & 0x80; }
  static constexpr bool DeepVibrato(uint8_t rbd) { return rbd & 0x40; }
  static constexpr bool RhythmMode(uint8_t rbd) { return rbd & 0x20; }
  static constexpr uint8_t Feedback(uint8_t rc0) { return (rc0 >> 1) & 7; }
  static constexpr bool Additive(uint8_t rc0) { return rc0 & 0x01; }
  static constexpr uint8_t Waveform(uint8_t re0) { return re0 & 3; }

  enum class Stage : uint8_t { kAttack, kDecay, kSustain, kRelease };

  // One operator slot: its registers as the slot last read them (its channel's, 08h's and
  // BDh's included, since a write reaches the slots of one sample at different clocks),
  // what is derived from them, and its generators.
  struct Operator {
    uint32_t phase = 0;  // 19-bit accumulator, runs on every sample
    int level = 511;     // envelope attenuation the next sample sounds with, 0 = loudest
    Stage stage = Stage::kRelease;
    uint8_t rate = 0;  // effective rate of the current stage, 0 = frozen
    // The rate's schedule: below rate 48 a step comes when the envelope clock's trailing
    // zero bit is a set bit of eg_tz_mask; from 48 on, eg_shift[flag][low 2 counter bits].
    bool eg_fast = false;
    uint16_t eg_tz_mask = 0;
    uint8_t eg_shift[2][4] = {};
    bool attack_jumps = false;  // the attack's rate is 60 or more: level 0 on its key-on
    uint8_t rks = 0;            // key scale rate offset
    int base_att = 0;           // 4 * TL + key scale level, in envelope units
    // operator register fields
    bool am = false, vib = false, egt = false, ksr = false;
    uint8_t mult = 0, ksl = 0, tl = 0, ar = 0, dr = 0, sl = 0, rr = 0, wave = 0;
    // the channel's fields, 08h and BDh, as this slot sees them
    uint16_t fnum = 0;
    uint8_t block = 0;
    bool key = false;  // B0h bit 5
    uint8_t fb = 0;
    bool additive = false;
    uint8_t r08 = 0, rbd = 0;
  };

  struct Channel {
    int fb1 = 0, fb2 = 0;  // the modulator's last and second-to-last outputs
  };

  struct Timer {
    uint8_t preset = 0;
    uint8_t counter = 0;
    bool running = false;
    bool masked = false;
    bool flag = false;
  };

  // A register value on its way to one slot: it is read from sample `pass` on.
  struct SlotWrite {
    uint64_t pass;
    uint32_t seq;  // which write on the pins it came from
    uint8_t slot;  // index into op_
    uint8_t reg, value;
  };

  // The envelope clock of a run of samples: per sample, whether the every-second-sample
  // flag is set, the step bit (1 << trailing zeros of the latched counter, 0 on the other
  // samples) and the latched counter's low two bits.
  static constexpr size_t kRun = 64;
  struct EnvelopeClock {
    uint8_t flag[kRun];
    uint32_t step_bits[kRun];
    uint8_t low2[kRun];
    uint32_t any_step_bits;
  };

  static int SlotIndex(int slot);     // its position in the pass, 0-17
  static bool IsGlobal(uint8_t reg);  // written by the strobe, not by a slot
  void AddCsmPulse(uint64_t sample);
  void ApplyToSlot(int slot, uint8_t reg, uint8_t value);
  void QueueWrite(uint64_t mclk, uint8_t reg, uint8_t value);
  void DropPendingWrite();
  void ApplyDueWrites();
  void WriteGlobal(uint8_t reg, uint8_t value);
  void UpdateOperator(int slot);  // recompute everything derived from registers
  static void UpdateRate(Operator& op);
  static void SetStage(Operator& op, Stage stage);
  uint32_t PhaseIncrement(const Operator& op) const;
  int TremoloValue(const Operator& op) const;
  bool SlotKey(int slot, bool csm) const;
  static bool EnvelopeHolds(const Operator& op, bool key, uint32_t any_step_bits);
  static void StepEnvelope(Operator& op, bool key, uint32_t flag, uint32_t step_bits,
                           uint32_t low2);
  template <bool kHolds>
  static int SlotAdvance(Operator& op, bool key, int am, uint32_t inc, const EnvelopeClock& clock,
                         size_t i, uint32_t& phase10, bool& muted);
  template <bool kHolds>
  static int SlotSample(Operator& op, bool key, int am, uint32_t inc, const uint16_t* wave,
                        uint32_t mod, const EnvelopeClock& clock, size_t i, bool& muted);
  void RenderChannel(int ch, size_t n, const EnvelopeClock& clock, bool csm, int* mix);
  void RenderDrums(size_t n, const EnvelopeClock& clock, bool csm, int* mix);
  bool DrumsActive() const;
  void TickTimers(uint64_t to);

  std::array<Channel, 9> ch_{};
  std::array<Operator, 18> op_{};  // op_[2 * ch] modulator, op_[2 * ch + 1] carrier
  Timer t1_{}, t2_{};
  uint64_t timer_clock_ = 0;  // samples the timers have run, drives the free-running prescaler
  // Samples at which a timer 1 overflow keys every slot (CSM), oldest first; the timers run
  // at most a sample ahead of the sound, so a few places are plenty (the oldest go).
  std::array<uint64_t, 4> csm_pulses_{};
  size_t csm_count_ = 0;

  uint8_t r01_ = 0, r08_ = 0, rbd_ = 0;  // as last written, for what the bus side needs

  // The bus: the address as decoded, the last write on the pins, and the register write
  // still waiting for its slot (20h and up), which the next address write cancels.
  uint8_t address_ = 0;
  bool any_port_write_ = false;
  uint64_t last_strobe_end_ = 0;
  bool last_was_data_ = false;
  uint64_t pending_applies_at_ = 0;  // master clock; 0 = none waiting
  uint32_t pending_seq_ = 0;         // its entries in writes_; 0 = none
  uint32_t write_seq_ = 0;
  std::vector<SlotWrite> writes_;  // not yet read by their slots
  uint64_t next_write_pass_ = UINT64_MAX;

  // End-of-sample state, all from 0 at reset so that runs compare.
  uint64_t pass_ = 0;     // the next sample to render (T)
  bool eg_flag_ = false;  // set on every second sample, clear on the first
  uint32_t eg_ring_ = 0;  // 18 bits
  uint32_t eg_carry_ = 0;
  uint32_t eg_step_bits_ = 0;  // latched from the ring after its counting samples
  uint8_t eg_low2_ = 0;
  uint32_t noise_ = 0;         // 23 bits, shifted once a slot
  int carried_ = 0;            // channels 6-8's carriers of the last sample, summed into this one
  uint16_t cymbal_phase_ = 0;  // the top cymbal slot's sounding phase of the last sample
};

}  // namespace pc
