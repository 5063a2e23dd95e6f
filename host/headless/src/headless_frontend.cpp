#include "headless/headless_frontend.h"

#include <algorithm>
#include <cstdio>

#include "host/key_event.h"

namespace host {

std::string PortLogLine(const PortWrite& write) {
  char line[48];
  const int n = std::snprintf(line, sizeof line,
                              write.Wide ? "%lld.%03lld %X %04X\n" : "%lld.%03lld %X %02X\n",
                              static_cast<long long>(write.Time / 1000),
                              static_cast<long long>(write.Time % 1000), write.Port, write.Value);
  return std::string(line,
                     static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof line) - 1)));
}

void HeadlessFrontend::AddKeys(int64_t frame, std::vector<uint16_t> words) {
  for (const uint16_t word : words) keys_.push_back({frame, {word}});
  std::stable_sort(keys_.begin() + static_cast<std::ptrdiff_t>(next_key_), keys_.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.Frame < b.Frame; });
  UpdateNextInput();
}

void HeadlessFrontend::PollInput(pc::TimeNs now, pc::Keyboard& keyboard) {
  if (now < next_input_) return;
  while (next_key_ < keys_.size() && pc::FrameStart(keys_[next_key_].Frame) <= now) {
    PressKey(keys_[next_key_++].Key, keyboard);
  }
  if (!limit_hit_ && now >= limit_) {
    limit_hit_ = true;
    PressKey(kCtrlBreakKey, keyboard);
  }
  UpdateNextInput();
}

// Only here does the host's clock count: a pack's work takes no virtual time, so the limit
// could never end it otherwise, and a run that works on no pack never asks.
void HeadlessFrontend::WorkGoesOn(pc::Keyboard& keyboard) {
  if (limit_hit_) return;
  const auto spent = std::chrono::steady_clock::now() - made_;
  if (std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count() < limit_) return;
  limit_hit_ = true;
  PressKey(kCtrlBreakKey, keyboard);
  UpdateNextInput();
}

void HeadlessFrontend::UpdateNextInput() {
  next_input_ = limit_hit_ ? pc::kNever : limit_;
  if (next_key_ < keys_.size()) {
    next_input_ = std::min(next_input_, pc::FrameStart(keys_[next_key_].Frame));
  }
}

void HeadlessFrontend::FrameBegins(int64_t frame, const pc::DisplayState& display) {
  if (OnFrame) OnFrame(frame, display);
}

void HeadlessFrontend::PortWritten(pc::TimeNs now, uint16_t port, uint16_t value, bool wide) {
  const PortWrite write{now, port, value, wide};
  if (RecordPorts) PortLog.push_back(write);
  if (OnPortWrite) OnPortWrite(write);
}

void HeadlessFrontend::Samples(const int16_t* samples, size_t count) {
  if (OnSamples) OnSamples(samples, count);
}

}  // namespace host
