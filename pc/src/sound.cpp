#include "sound.h"

#include <algorithm>
#include <array>

#include "pc/frontend.h"
#include "pc/opl2_chip.h"

namespace pc {

namespace {
constexpr int16_t kSpeakerLevel = 6000;

// The chip's master clock at machine time t: 72 clocks a sample, so a sample's clocks are
// exactly the time it covers.
uint64_t MasterClockAt(TimeNs t) {
  if (t <= 0) return 0;
  return static_cast<uint64_t>(static_cast<__int128>(t) * Opl2Chip::kMasterClockHz / kNsPerSecond);
}

// The samples that have begun before t: sample n belongs to n / 49716 s.
uint64_t SamplesBegunBefore(TimeNs t) {
  if (t <= 0) return 0;
  return static_cast<uint64_t>(
      (static_cast<__int128>(t) * SoundOutput::kSampleRate + kNsPerSecond - 1) / kNsPerSecond);
}
}  // namespace

SoundOutput::SoundOutput(Frontend& frontend, bool chip_present) : frontend_(frontend) {
  if (chip_present) chip_ = std::make_unique<Opl2Chip>();
}

SoundOutput::~SoundOutput() = default;

// The chip takes each write at its master clock, inside the sample it falls in: the sound
// is rendered up to that sample only, the timers up to the write's time.
void SoundOutput::WriteChipIndex(TimeNs now, uint8_t value) {
  if (!chip_) return;
  RenderCompleteTo(now);
  chip_->RunTimersTo(SamplesBegunBefore(now));
  chip_->WritePort(MasterClockAt(now), false, value);
}

void SoundOutput::WriteChipData(TimeNs now, uint8_t value) {
  if (!chip_) return;
  RenderCompleteTo(now);
  chip_->RunTimersTo(SamplesBegunBefore(now));
  chip_->WritePort(MasterClockAt(now), true, value);
}

uint8_t SoundOutput::ReadChipStatus(TimeNs now) {
  if (!chip_) return 0xFF;
  RenderCompleteTo(now);
  chip_->RunTimersTo(SamplesBegunBefore(now));
  return chip_->ReadStatus();
}

void SoundOutput::SetSpeaker(TimeNs now, uint32_t hz) {
  RenderTo(now);
  speaker_hz_ = hz;
}

void SoundOutput::Beep(TimeNs now, uint32_t hz, TimeNs duration) {
  RenderTo(now);
  beep_hz_ = hz;
  beep_end_ = rendered_ + static_cast<uint64_t>(duration * kSampleRate / kNsPerSecond);
}

void SoundOutput::RenderTo(TimeNs t) {
  const uint64_t target = SamplesBegunBefore(t);
  if (target > rendered_) Render(target - rendered_);
}

void SoundOutput::RenderCompleteTo(TimeNs t) {
  const uint64_t target = MasterClockAt(t) / Opl2Chip::kClocksPerSample;
  if (target > rendered_) Render(target - rendered_);
}

void SoundOutput::Render(uint64_t count) {
  const bool wanted = frontend_.WantsSound();
  if (!wanted) {
    if (chip_) {
      while (count > 0) {
        const size_t step = static_cast<size_t>(std::min<uint64_t>(count, 1 << 20));
        chip_->AdvanceTimersOnly(step);
        count -= step;
        rendered_ += step;
      }
    } else {
      rendered_ += count;
    }
    return;
  }
  std::array<int16_t, 1024> buffer;
  while (count > 0) {
    const size_t step = static_cast<size_t>(std::min<uint64_t>(count, buffer.size()));
    if (chip_) {
      chip_->Generate(buffer.data(), step);
    } else {
      std::fill_n(buffer.begin(), step, 0);
    }
    for (size_t i = 0; i < step; ++i) {
      uint32_t hz = speaker_hz_;
      if (hz == 0 && rendered_ + i < beep_end_) hz = beep_hz_;
      if (hz == 0) continue;
      // Square wave: high for the first half of each period.
      const bool high = speaker_phase_ * 2 < static_cast<uint64_t>(kSampleRate);
      const int mixed = buffer[i] + (high ? kSpeakerLevel : -kSpeakerLevel);
      buffer[i] = static_cast<int16_t>(std::clamp(mixed, -32768, 32767));
      speaker_phase_ = (speaker_phase_ + hz) % kSampleRate;
    }
    frontend_.Samples(buffer.data(), step);
    count -= step;
    rendered_ += step;
  }
}

}  // namespace pc
