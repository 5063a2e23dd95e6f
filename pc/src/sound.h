#pragma once
// The sound side of the machine: the OPL2 chip at 388h/389h and the PC speaker's tone,
// rendered as time passes at the chip's own rate and handed to the front-end.
#include <cstdint>
#include <memory>

#include "pc/clock.h"
#include "pc/opl2_chip.h"
#include "pc/sound_format.h"

namespace pc {

class Frontend;

class SoundOutput {
 public:
  // Everything, the speaker included, is rendered at the chip's rate.
  static constexpr int kSampleRate = pc::kSampleRate;
  static_assert(kSampleRate == Opl2Chip::kSampleRate);

  SoundOutput(Frontend& frontend, bool chip_present);
  ~SoundOutput();

  bool ChipPresent() const { return chip_ != nullptr; }
  void WriteChipIndex(TimeNs now, uint8_t value);
  void WriteChipData(TimeNs now, uint8_t value);
  // Without a chip the bus floats: FFh.
  uint8_t ReadChipStatus(TimeNs now);

  // The console's tone: a square wave of `hz` (0 = off).
  void SetSpeaker(TimeNs now, uint32_t hz);
  // The bell of console output: a tone that ends by itself after `duration`, so the
  // program is not held up. A tone set with SetSpeaker takes precedence.
  void Beep(TimeNs now, uint32_t hz, TimeNs duration);

  // Renders every sample that begins before `t`: sample n belongs to n / 49716 s. For the
  // end of a run: a chip write after it inside the last sample is heard a sample late.
  void RenderTo(TimeNs t);
  // Renders every sample that has ended by `t`, so that a chip write at `t` still reaches
  // the slots of its own sample that come after it.
  void RenderCompleteTo(TimeNs t);
  uint64_t SamplesRendered() const { return rendered_; }

 private:
  void Render(uint64_t count);

  Frontend& frontend_;
  std::unique_ptr<Opl2Chip> chip_;
  uint64_t rendered_ = 0;
  uint32_t speaker_hz_ = 0;
  uint32_t beep_hz_ = 0;
  uint64_t beep_end_ = 0;       // first sample after the bell
  uint64_t speaker_phase_ = 0;  // in 1/kSampleRate of a speaker period
};

}  // namespace pc
