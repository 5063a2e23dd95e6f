#include "web/web_frontend.h"

#include <emscripten.h>

#include <algorithm>

#include "host/sound_queue.h"

// The page's clock in milliseconds: it stands still while the page is hidden, so the
// machine neither runs nor catches up for the time away.
EM_JS(double, vuriduz_page_now, (), { return Module.vuriduzNow(); });

// How many chip samples the page's audio still has to play; -1 when it plays none (no
// sound yet, or none allowed), and samples handed over then are dropped.
EM_JS(int, vuriduz_page_audio_queued, (), { return Module.vuriduzAudioQueued(); });

// The page takes a copy of the samples at once.
EM_JS(void, vuriduz_page_samples, (const int16_t* samples, int count),
      { Module.vuriduzSamples(HEAP16.subarray(samples >> 1, (samples >> 1) + count)); });

// Lets the page run for `ms` milliseconds, or just for its turn when `ms` is 0; while the
// page is hidden, until it shows again. The timer is set from a message handler: timers
// set from timer callbacks nest, and nested ones are held to at least 4 ms.
EM_JS(void, vuriduz_page_sleep, (int ms), {
  Module.vuriduzYields = (Module.vuriduzYields || 0) + 1;  // for measurements of the page
  Asyncify.handleSleep(function(wakeUp) {
    const channel = new MessageChannel();
    channel.port1.onmessage = function() {
      if (ms > 0) {
        setTimeout(
            function() { Module.vuriduzWhenShown(wakeUp); }, ms);
      } else {
        Module.vuriduzWhenShown(wakeUp);
      }
    };
    channel.port2.postMessage(0);
  });
});

namespace host {

namespace {

// The page gets its turn at least this often, even while the machine is never idle, so
// the canvas, the keys and the music keep going.
constexpr double kMaxRunMs = 30;
// Samples are handed to the page in blocks: one call a frame or so.
constexpr size_t kSampleBlock = 1024;
// Keys the page may hand over between two polls.
constexpr size_t kKeyBurst = 64;

}  // namespace

pc::TimeNs WebFrontend::HostNow() {
  const double now = vuriduz_page_now();
  // The machine's time 0 is when it first asks.
  if (clock_start_ms_ < 0) clock_start_ms_ = now;
  return static_cast<pc::TimeNs>((now - clock_start_ms_) * 1e6);
}

void WebFrontend::Yield(pc::TimeNs wait) {
  FlushSamples();
  // Whole milliseconds, rounded up: one wake-up a wait, at most a millisecond late, which
  // the live machine's millisecond retrace absorbs. (Rounded down, the rest of every wait
  // would be spent in quick yields: three times the yields, a third more CPU.)
  const pc::TimeNs clamped = std::clamp<pc::TimeNs>(wait, 0, 1'000'000'000);
  vuriduz_page_sleep(static_cast<int>((clamped + 999'999) / 1'000'000));
  last_yield_ms_ = emscripten_get_now();
}

void WebFrontend::Sleep(pc::TimeNs deadline) {
  const pc::TimeNs left = deadline - HostNow();
  if (left > 0 || emscripten_get_now() - last_yield_ms_ >= kMaxRunMs) Yield(left);
}

void WebFrontend::PollInput(pc::TimeNs /*now*/, pc::Keyboard& keyboard) {
  // A program busy without a wait (a long picture loading) still lets the page run.
  if (emscripten_get_now() - last_yield_ms_ >= kMaxRunMs) Yield(0);
  PressProgramKeys(keys_, keyboard);
  keys_.clear();
}

void WebFrontend::KeyPressed(const KeyEvent& key) {
  if (keys_.size() < kKeyBurst) keys_.push_back(key);
}

double WebFrontend::Gain() const {
  const Volume& volume = SoundVolume();
  return volume.Muted() ? 0.0 : static_cast<double>(volume.Level()) / Volume::kSteps;
}

void WebFrontend::FrameBegins(int64_t frame, const pc::DisplayState& display) {
  if (!shown_.Changed(display)) return;
  Draw(display);
  picture_frame_ = frame;
}

void WebFrontend::DrawLast(const pc::DisplayState& display) {
  shown_.Forget();
  if (shown_.Changed(display)) Draw(display);
}

void WebFrontend::Draw(const pc::DisplayState& display) {
  pc::RenderFrame(display, pixels_.data());
  picture_width_ = pc::DisplayWidth(display);
  // 0x00RRGGBB to the R, G, B, A bytes of ImageData (a little-endian word 0xAABBGGRR),
  // the rows packed at the picture's width.
  for (int y = 0; y < pc::kDisplayHeight; ++y) {
    const uint32_t* in = pixels_.data() + static_cast<size_t>(y) * pc::kDisplayWidth;
    uint32_t* out = rgba_.data() + static_cast<size_t>(y) * picture_width_;
    for (int x = 0; x < picture_width_; ++x) {
      const uint32_t p = in[x];
      out[x] = 0xFF000000u | (p & 0x0000FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
    }
  }
  ++serial_;
}

void WebFrontend::Samples(const int16_t* samples, size_t count) {
  if (!sound_) return;
  pending_samples_.insert(pending_samples_.end(), samples, samples + count);
  if (pending_samples_.size() >= kSampleBlock) FlushSamples();
}

void WebFrontend::FlushSamples() {
  if (pending_samples_.empty()) return;
  const int queued = vuriduz_page_audio_queued();
  if (queued >= 0) {
    const SoundQueuePlan plan = planner_.Plan(static_cast<size_t>(queued), pending_samples_.size());
    queue_block_.assign(plan.Silence, 0);
    queue_block_.insert(queue_block_.end(), pending_samples_.begin() + plan.Skip,
                        pending_samples_.begin() + plan.Skip + plan.Count);
    if (!queue_block_.empty()) {
      vuriduz_page_samples(queue_block_.data(), static_cast<int>(queue_block_.size()));
    }
  }
  pending_samples_.clear();
}

}  // namespace host
