#pragma once
// The page's front-end: the machine on the page's clock (which stands still while the
// page is hidden), its frames drawn into a pixel buffer that the page copies to its
// canvas, keys that the page hands over, and the chip's samples passed on to the page's
// audio. The program's blocking waits yield to the page (emscripten's asynchronous mode):
// the page runs its handlers while the machine sleeps. The monitor's settings, the
// volume keys and the line speed are the live front-ends' own (LiveFrontend): the page
// reads the aspect and the volume from here and applies them to its canvas and its gain.
#include <cstdint>
#include <string>
#include <vector>

#include "host/feedback_strip.h"
#include "host/frame_change.h"
#include "host/key_event.h"
#include "host/live_frontend.h"
#include "host/sound_queue.h"
#include "pc/vga_display.h"

namespace host {

class WebFrontend : public LiveFrontend {
 public:
  // `sound`: the page has audio, so the machine should have its chip.
  explicit WebFrontend(bool sound) : sound_(sound) {}

  pc::TimeNs HostNow() override;
  void Sleep(pc::TimeNs deadline) override;
  void PollInput(pc::TimeNs now, pc::Keyboard& keyboard) override;
  void FrameBegins(int64_t frame, const pc::DisplayState& display) override;
  bool WantsSound() const override { return sound_; }
  void Samples(const int16_t* samples, size_t count) override;

  // From the page while the program yields: kept until the machine's next poll. More
  // than a burst of them is dropped, as a full BIOS buffer would.
  void KeyPressed(const KeyEvent& key);
  // Ctrl-Break, ahead of any keys still waiting: the page ends the program with it.
  void Break();
  // Before each new machine: its clock starts at 0 and its first frame is drawn.
  void Restart();
  // A front-end key the page does not act on itself (it does full screen and the
  // screenshot): false for those.
  bool Act(FrontendAction action) { return TakeSharedAction(action); }
  // What the page's audio gain should be: 0 muted, 1 at full volume.
  double Gain() const;
  // The title the page shows (LiveFrontend::Title), kept until the next call.
  const std::string& PageTitle() {
    title_ = Title();
    return title_;
  }
  // The key's feedback the page draws over its picture, on a canvas of its own (never
  // into the picture a screenshot or a recording takes): R, G, B, A bytes of
  // FeedbackWidth() x FeedbackHeight() pixels, drawn anew when its words change; null
  // while there is none.
  const uint8_t* FeedbackPixels();
  int FeedbackWidth() const { return feedback_.Width; }
  int FeedbackHeight() const { return feedback_.Height; }

  // The last frame drawn, as canvas ImageData wants it (R, G, B, A bytes, PictureWidth()
  // pixels a row: 720, or 640 in 8-dot mode); a count that moves whenever it changes,
  // and the frame it was drawn from.
  const uint8_t* Pixels() const { return reinterpret_cast<const uint8_t*>(rgba_.data()); }
  int PictureWidth() const { return picture_width_; }
  uint32_t PictureSerial() const { return serial_; }
  int64_t PictureFrame() const { return picture_frame_; }
  // Draws `display` whether or not it changed: the program's last words come after its
  // last frame.
  void DrawLast(const pc::DisplayState& display);

 protected:
  void TitleChanged() override;

  // While the picture stands still, the machine wakes at most this often: what fell due
  // in between (the music's timer ticks, the frames) is stepped through at its own times
  // at the next wake-up, and the chip's sound comes in blocks of this length. A key
  // wakes it at once, and a picture that moved (scrolling, an animation) keeps every
  // wake-up.
  static constexpr double kRestWakeMs = 25;

 private:
  void Draw(const pc::DisplayState& display);
  void FlushSamples();
  // Lets the page run for `wait` (just for its turn when that is 0).
  void Yield(pc::TimeNs wait);

  bool sound_;
  std::string title_;
  std::string feedback_text_;
  FeedbackStrip feedback_;
  std::vector<uint8_t> feedback_rgba_;
  double clock_start_ms_ = -1;
  double last_yield_ms_ = 0;
  double last_draw_ms_ = 0;  // when the picture last changed
  std::vector<KeyEvent> keys_;

  FrameChange shown_;
  std::vector<uint32_t> pixels_ = std::vector<uint32_t>(pc::kDisplayWidth * pc::kDisplayHeight);
  std::vector<uint32_t> rgba_ = std::vector<uint32_t>(pc::kDisplayWidth * pc::kDisplayHeight);
  int picture_width_ = pc::kDisplayWidth;
  uint32_t serial_ = 0;
  int64_t picture_frame_ = -1;

  std::vector<int16_t> pending_samples_;
  // The cushion outlasts a wake-up at rest by the window's own.
  SoundQueuePlanner planner_{kSoundQueueTarget +
                             static_cast<size_t>(pc::kSampleRate * kRestWakeMs / 1000)};
  std::vector<int16_t> queue_block_;
};

}  // namespace host
