#pragma once
// The window front-end: the VGA picture as the monitor shows it, centred on black — at
// the largest integer scale that fits, crisp pixels; or at 4:3, or stretched over the
// window, smoothly scaled from the integer-scaled picture — keys and the wheel to BIOS
// words; the host's clock; a title that names the file shown or the directory browsed,
// and the line speed; screenshots on F2. Sound goes to the device main gives it. Closing
// the window is Ctrl-Break.
#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/frame_change.h"
#include "host/key_event.h"
#include "host/live_frontend.h"
#include "host/wheel.h"
#include "pc/vga_display.h"
#include "sdl/x11_wait.h"

namespace host {

class SdlAudio;
class ScreenshotFolder;

class SdlFrontend : public LiveFrontend {
 public:
  SdlFrontend() = default;
  ~SdlFrontend() override;
  SdlFrontend(const SdlFrontend&) = delete;
  SdlFrontend& operator=(const SdlFrontend&) = delete;

  // Whether SDL can open a window here (a real video driver with a display).
  static bool DisplayAvailable();

  // Opens the window. False when no window can be opened. Call before the machine is
  // made: it draws frame 0 at once.
  bool Enter();
  void Leave();
  // The sound device, told when it goes away.
  void SetAudio(SdlAudio* audio) { audio_ = audio; }
  // Where F2's screenshots go; none takes none.
  void SetScreenshots(ScreenshotFolder* folder) { screenshots_ = folder; }

  void Sleep(pc::TimeNs deadline) override;
  void PollInput(pc::TimeNs now, pc::Keyboard& keyboard) override;
  void FrameBegins(int64_t frame, const pc::DisplayState& display) override;
  void TitleChanged() override;

  // How often the picture has been drawn anew and shown (for tests and measurements).
  uint64_t FramesPresented() const { return presented_; }
  bool FullScreen() const { return full_screen_; }
  // Alt+Enter.
  void ToggleFullScreen();

 private:
  // Keys go to keys_, for PollInput to hand to the keyboard.
  void Handle(const SDL_Event& event);
  void Act(FrontendAction action);
  // The renderer: the default one where the GPU draws, SDL's own software renderer
  // straight into the window's image otherwise.
  bool CreateRenderer();
  void Present();
  // Lines [first, end) of the texture (in frame lines, `scale` rows each), drawn by
  // `render` at the texture's scale into rows `stride` pixels apart that begin at line
  // `first`. False when the texture could not be drawn into.
  bool DrawLines(int first, int end, const std::function<void(uint32_t*, int)>& render);
  // The frame's lines [first, end), drawn where the ring keeps them in the texture (in two
  // pieces round its end).
  bool DrawFrameLines(int first, int end, const std::function<void(uint32_t*, int)>& render);
  // The frame's lines [first, end) from the texture into the window, at `target`'s place
  // and scale (the picture as it is).
  void CopyFrameLines(int first, int end, const SDL_Rect& target, int scale);
  // The texture for the picture at `scale`, made anew (and to be drawn whole) when it
  // was at another; at scale 1 when the renderer takes none that large.
  bool MakeTexture(int scale);
  // The integer scale the picture is shown at in a window of width x height (square),
  // or smoothed from (4:3, stretched).
  int TextureScale(int picture_width, int width, int height) const;
  // The key's feedback over the picture placed at `target`, at the picture's scale.
  void DrawFeedback(const SDL_Rect& target, int scale);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  // The picture at texture_scale_ times its size: 720 x 400 frame pixels, each
  // scale x scale.
  SDL_Texture* texture_ = nullptr;
  int texture_scale_ = 0;
  int largest_scale_ = 16;                 // of a texture the renderer takes
  SDL_Texture* feedback_ = nullptr;        // the feedback's words, drawn
  std::string feedback_text_;              // ... and what they say
  int picture_width_ = pc::kDisplayWidth;  // of the frame in the texture: 720 or 640
  SdlAudio* audio_ = nullptr;
  ScreenshotFolder* screenshots_ = nullptr;
  bool video_started_ = false;
  bool full_screen_ = false;
  SDL_Rect windowed_{};  // where the window was before full screen
  WheelNotches wheel_;

  // When the event queue was last known to hold all that had come (read, or a wait saw
  // nothing arrive); -1 when input has come since.
  pc::TimeNs last_pump_ = -1;
  pc::TimeNs last_sdl_pump_ = -1;  // when SDL last read it itself
  X11Wait x11_;

  std::vector<uint32_t> pixels_;   // lines for a texture whose rows are not whole pixels apart
  std::vector<uint32_t> wrapped_;  // lines drawn aside that go round the ring's end
  // The texture's lines are a ring: frame line y is at texture line (ring_top_ + y) % 400,
  // so that a scroll moves ring_top_ and draws only the lines it brings in. 0 but where
  // the window copies the picture as it is: smoothed, the ring's seam would show.
  int ring_top_ = 0;
  // What the texture was drawn from.
  FrameChange shown_;
  bool needs_present_ = true;  // the window lost or resized what it showed
  // The lines of the texture drawn anew since the window was last shown.
  std::vector<pc::LineSpan> redrawn_;
  // SDL's software renderer draws into the window's own image, which keeps what it was
  // given: there, once the whole window is drawn, lines drawn anew are all it needs.
  bool keeps_picture_ = false;
  SDL_Rect drawn_{};  // where the whole picture was last shown at an integer scale, if it was
  uint64_t presented_ = 0;
  std::vector<KeyEvent> keys_;
};

}  // namespace host
