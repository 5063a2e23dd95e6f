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

// The picture, the title or the monitor's settings changed: the page follows them at its
// next animation frame.
EM_JS(void, vuriduz_page_changed, (), { Module.vuriduzChanged(); });

// Lets the page run for `ms` milliseconds, or just for its turn when `ms` is 0; while the
// page is hidden, until it shows again. The timer is set from a message handler: timers
// set from timer callbacks nest, and nested ones are held to at least 4 ms. A key the page
// hands over ends the wait early (Module.vuriduzWakeNow), through a message of its own so
// the program never runs inside the page's key handler.
EM_JS(void, vuriduz_page_sleep, (int ms), {
  Asyncify.handleSleep(function(wakeUp) {
    // Counted here: the function around runs again as the program's stack is rewound.
    Module.vuriduzYields = (Module.vuriduzYields || 0) + 1;  // for measurements of the page
    const channel = new MessageChannel();
    let timer = null;
    let woken = false;
    const wake = function() {
      if (woken) return;
      woken = true;
      clearTimeout(timer);
      Module.vuriduzWakeNow = null;
      Module.vuriduzWhenShown(wakeUp);
    };
    channel.port1.onmessage = function(event) {
      if (event.data || ms <= 0) {
        wake();
        return;
      }
      timer = setTimeout(wake, ms);
    };
    Module.vuriduzWakeNow = function() {
      channel.port2.postMessage(1);
    };
    channel.port2.postMessage(0);
  });
});

namespace host {

namespace {

// The page gets its turn at least this often, even while the machine is never idle, so
// the canvas, the keys and the music keep going.
constexpr double kMaxRunMs = 30;
// Samples are handed to the page in blocks: once a wake-up, or every 80 ms or so of sound
// while the machine runs without a wait.
constexpr size_t kSampleBlock = 4096;
// How long after the picture last changed it still counts as moving.
constexpr double kMovingMs = 50;
// Waits shorter than this are the machine's bus catching up, never rest.
constexpr pc::TimeNs kShortestRest = 2'000'000;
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
  pc::TimeNs left = deadline - HostNow();
  const double now_ms = emscripten_get_now();
  if (left >= kShortestRest && now_ms - last_draw_ms_ >= kMovingMs) {
    const auto rest = static_cast<pc::TimeNs>((last_yield_ms_ + kRestWakeMs - now_ms) * 1e6);
    left = std::max(left, rest);
  }
  if (left > 0 || now_ms - last_yield_ms_ >= kMaxRunMs) Yield(left);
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

void WebFrontend::Break() {
  keys_.assign(1, kCtrlBreakKey);
}

void WebFrontend::Restart() {
  clock_start_ms_ = -1;
  keys_.clear();
  pending_samples_.clear();
  shown_.Forget();
  picture_frame_ = -1;
}

double WebFrontend::Gain() const {
  const Volume& volume = SoundVolume();
  return volume.Muted() ? 0.0 : static_cast<double>(volume.Level()) / Volume::kSteps;
}

void WebFrontend::TitleChanged() {
  vuriduz_page_changed();
}

void WebFrontend::FrameBegins(int64_t frame, const pc::DisplayState& display) {
  FollowTheLine();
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
  last_draw_ms_ = emscripten_get_now();
  vuriduz_page_changed();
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

const uint8_t* WebFrontend::FeedbackPixels() {
  std::string text = Feedback();
  if (text != feedback_text_) {
    feedback_text_ = std::move(text);
    feedback_ = DrawFeedback(feedback_text_);
    feedback_rgba_.resize(feedback_.Pixels.size() * 4);
    for (size_t i = 0; i < feedback_.Pixels.size(); ++i) {
      const uint32_t rgb = feedback_.Pixels[i];
      feedback_rgba_[i * 4] = static_cast<uint8_t>(rgb >> 16);
      feedback_rgba_[i * 4 + 1] = static_cast<uint8_t>(rgb >> 8);
      feedback_rgba_[i * 4 + 2] = static_cast<uint8_t>(rgb);
      feedback_rgba_[i * 4 + 3] = 255;
    }
  }
  return feedback_rgba_.empty() ? nullptr : feedback_rgba_.data();
}

}  // namespace host
