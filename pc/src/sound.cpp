#include "sound.h"

#include <algorithm>
#include <array>

#include "pc/frontend.h"
#include "pc/opl2_chip.h"

namespace pc {

namespace {
constexpr int16_t kSpeakerLevel = 6000;
}

SoundOutput::SoundOutput(Frontend& frontend, bool chip_present) : frontend_(frontend) {
  if (chip_present) chip_ = std::make_unique<Opl2Chip>();
}

SoundOutput::~SoundOutput() = default;

void SoundOutput::WriteChipIndex(TimeNs now, uint8_t value) {
  if (!chip_) return;
  RenderTo(now);
  index_ = value;
}

void SoundOutput::WriteChipData(TimeNs now, uint8_t value) {
  if (!chip_) return;
  RenderTo(now);
  chip_->WriteRegister(index_, value);
}

uint8_t SoundOutput::ReadChipStatus(TimeNs now) {
  if (!chip_) return 0xFF;
  RenderTo(now);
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
  if (t <= 0) return;
  const auto target = static_cast<uint64_t>(
      (static_cast<__int128>(t) * kSampleRate + kNsPerSecond - 1) / kNsPerSecond);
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
