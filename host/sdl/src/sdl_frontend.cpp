#include "sdl/sdl_frontend.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string_view>
#include <system_error>
#include <thread>

#include "audio/sdl_audio.h"
#include "host/feedback_strip.h"
#include "host/line_speed.h"
#include "host/monitor.h"
#include "host/screenshot.h"
#include "host/utf8.h"
#include "sdl/sdl_keys.h"
#include "session_bus.h"
#include "x11_probe.h"

namespace host {

namespace {

// SDL's event wait counts in milliseconds; the last stretch of a wait is slept precisely.
constexpr pc::TimeNs kFineWait = 2'000'000;
// Busy programs reach a safe point very often; the host's event queue is read at most
// this often between waits (a quarter of a frame: no key waits for it).
constexpr pc::TimeNs kPumpInterval = 4'000'000;
// A wait on the X connection sees the server's input but not what only SDL's own reading
// does (a signal's quit event, keeping the screen saver off): SDL reads at least this
// often.
constexpr pc::TimeNs kSdlPumpInterval = 250'000'000;

bool RealVideoDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "dummy") != 0 &&
         std::strcmp(driver, "offscreen") != 0 && SDL_GetNumVideoDisplays() > 0;
}

// The largest integer scale at which the picture fits `width` x `height`, at least 1.
int ScaleFor(int width, int height) {
  return std::max(1, std::min(width / pc::kDisplayWidth, height / pc::kDisplayHeight));
}

}  // namespace

SdlFrontend::~SdlFrontend() {
  Leave();
}

// A usable display keeps the probe's connection open for the window that comes next: an X
// server with no other client (no window manager, a test's Xvfb) resets itself when its
// last client leaves, and the window's own connection, made a moment later, could meet
// that reset and fail. SDL counts its subsystem's users, so the window's start and end go
// on as before; this one use lasts as long as the process.
bool SdlFrontend::DisplayAvailable() {
  KeepSessionBusFromLaunching();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const bool usable = RealVideoDriver();
  if (!usable) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return usable;
}

bool SdlFrontend::Enter() {
  if (window_ != nullptr) return true;
  KeepSessionBusFromLaunching();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  video_started_ = true;
  if (!RealVideoDriver()) {
    Leave();
    return false;
  }
  // Frames are paced by the machine's retrace on the host clock, never by vsync.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");

  SDL_Rect usable{0, 0, pc::kDisplayWidth, pc::kDisplayHeight};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  int scale = ScaleFor(usable.w, usable.h);
  window_ = SDL_CreateWindow("Vuriduz", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             pc::kDisplayWidth * scale, pc::kDisplayHeight * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (window_ == nullptr || !CreateRenderer()) {
    Leave();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, pc::kDisplayWidth, pc::kDisplayHeight);
  SDL_ShowWindow(window_);
  // The frame around the window is known only once it is shown; a desktop barely tall
  // enough must still show the whole window.
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0 && scale > 1) {
    const int fits = ScaleFor(usable.w - left - right, usable.h - top - bottom);
    if (fits < scale) {
      scale = fits;
      SDL_SetWindowSize(window_, pc::kDisplayWidth * scale, pc::kDisplayHeight * scale);
      SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
  }
  // Only keys, text, the wheel and the window matter; the rest would only wake the
  // machine's waits.
  for (const Uint32 type : {SDL_KEYUP, SDL_TEXTEDITING, SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN,
                            SDL_MOUSEBUTTONUP, SDL_FINGERDOWN, SDL_FINGERUP, SDL_FINGERMOTION}) {
    SDL_EventState(type, SDL_IGNORE);
  }
  SDL_StartTextInput();
  x11_.Attach(window_);
  shown_.Forget();
  needs_present_ = true;
  return true;
}

bool SdlFrontend::CreateRenderer() {
  if (GpuRendererAvailable(window_)) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) {
    // Straight into the window's shared-memory image, with no GL in between.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer_ == nullptr) return false;
  SDL_RendererInfo info{};
  keeps_picture_ =
      SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
  return MakeTexture(1);
}

bool SdlFrontend::MakeTexture(int scale) {
  if (texture_ != nullptr && texture_scale_ == scale) return true;
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                               pc::kDisplayWidth * scale, pc::kDisplayHeight * scale);
  // A renderer that takes no texture that large still shows the picture, scaled by it;
  // it is not asked for that scale again.
  if (texture_ == nullptr && scale > 1) {
    largest_scale_ = scale - 1;
    return MakeTexture(1);
  }
  texture_scale_ = texture_ != nullptr ? scale : 0;
  shown_.Forget();
  needs_present_ = true;
  return texture_ != nullptr;
}

int SdlFrontend::TextureScale(int picture_width, int width, int height) const {
  const Rect placed =
      PicturePlacement(picture_width, pc::kDisplayHeight, Monitor().PictureAspect(), width, height);
  if (placed.Width == 0) return 1;
  // Bounded: a screen's size at most, and what the renderer took.
  return std::clamp(std::min(placed.Width / picture_width, placed.Height / pc::kDisplayHeight), 1,
                    largest_scale_);
}

void SdlFrontend::Leave() {
  x11_.Detach();
  if (feedback_ != nullptr) SDL_DestroyTexture(feedback_);
  feedback_ = nullptr;
  feedback_text_.clear();
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  texture_scale_ = 0;
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  if (video_started_) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_started_ = false;
  }
}

void SdlFrontend::TitleChanged() {
  if (window_ == nullptr || Viewing().Place().empty()) return;
  SDL_SetWindowTitle(window_, Title().c_str());
  x11_.Touched();
}

void SdlFrontend::ToggleFullScreen() {
  if (window_ == nullptr) return;
  full_screen_ = !full_screen_;
  needs_present_ = true;
  x11_.Touched();
  if (BareX11Server(window_)) {
    // Nobody would act on the request: the window itself covers the screen, and goes
    // back where it was.
    if (full_screen_) {
      SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
      SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
      SDL_Rect screen{};
      if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &screen) != 0)
        return;
      SDL_SetWindowPosition(window_, screen.x, screen.y);
      SDL_SetWindowSize(window_, screen.w, screen.h);
    } else {
      SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
      SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    }
    return;
  }
  SDL_SetWindowFullscreen(window_, full_screen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void SdlFrontend::Act(FrontendAction action) {
  if (TakeSharedAction(action)) return;
  if (action == FrontendAction::kFullScreen) ToggleFullScreen();
}

void SdlFrontend::Sleep(pc::TimeNs deadline) {
  // Ends: every pass either returns, or waits to the deadline or at least a millisecond
  // of the time left.
  for (;;) {
    const pc::TimeNs now = HostNow();
    if (now >= deadline) return;
    if (!video_started_) {
      std::this_thread::sleep_for(std::chrono::nanoseconds(deadline - now));
      return;
    }
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) break;
    // One precise wake on the X connection, where SDL's wait below takes two and reads
    // the connection a dozen times.
    if (x11_.Usable()) {
      if (x11_.WaitForInput(deadline - now)) break;
      last_pump_ = HostNow();  // nothing came while it waited
      continue;
    }
    const pc::TimeNs left = deadline - now;
    if (left <= kFineWait) {
      std::this_thread::sleep_for(std::chrono::nanoseconds(left));
      return;
    }
    const auto ms =
        static_cast<int>(std::min<pc::TimeNs>(left - kFineWait / 2, 1'000'000'000) / 1'000'000);
    if (SDL_WaitEventTimeout(nullptr, ms) != 0) break;
    // The wait read the queue as it ended, and found nothing.
    last_pump_ = last_sdl_pump_ = HostNow();
  }
  last_pump_ = -1;  // input has come: read it at the next poll
}

void SdlFrontend::PollInput(pc::TimeNs /*now*/, pc::Keyboard& keyboard) {
  if (!video_started_) return;
  const pc::TimeNs host = HostNow();
  if (last_pump_ < 0 || host - last_pump_ >= kPumpInterval ||
      host - last_sdl_pump_ >= kSdlPumpInterval) {
    SDL_PumpEvents();
    x11_.Touched();
    last_pump_ = last_sdl_pump_ = host;
  }
  SDL_Event event;
  // Bounded by what the queue held: handling an event adds none.
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    Handle(event);
  }
  PressProgramKeys(keys_, keyboard);
  keys_.clear();
}

void SdlFrontend::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      keys_.push_back(kCtrlBreakKey);
      break;
    case SDL_KEYDOWN: {
      const SdlKeyAction action = ActionForKey(event.key.keysym.sym, event.key.keysym.mod);
      switch (action.What) {
        case SdlKeyAction::Kind::kKey:
          keys_.push_back(action.Key);
          break;
        case SdlKeyAction::Kind::kFrontend:
          if (!event.key.repeat) Act(action.Action);
          break;
        case SdlKeyAction::Kind::kNone:
          break;
      }
      break;
    }
    case SDL_TEXTINPUT:
      KeysForText(event.text.text, keys_);
      break;
    case SDL_MOUSEWHEEL:
      if (event.wheel.which != SDL_TOUCH_MOUSEID) KeysForWheel(event.wheel, wheel_, keys_);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          event.window.event == SDL_WINDOWEVENT_RESTORED) {
        needs_present_ = true;
      }
      break;
    case SDL_AUDIODEVICEREMOVED:
      if (!event.adevice.iscapture && audio_ != nullptr) audio_->DeviceRemoved(event.adevice.which);
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      shown_.Forget();  // the texture's contents are gone
      needs_present_ = true;
      break;
    default:
      break;
  }
}

void SdlFrontend::FrameBegins(int64_t frame, const pc::DisplayState& display) {
  FollowTheLine();
  RecordFrame(frame, display);
  if (texture_ == nullptr) return;
  // The picture as the user sees it now, of the frame that begins: the window's size
  // and the monitor's aspect, exact (a little sharper at the edges of a 4:3 picture than
  // the GPU's smoothing on the screen).
  if (TakeScreenshotRequest() && screenshots_ != nullptr) {
    x11_.Touched();
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) == 0)
      screenshots_->Save(display, Monitor().PictureAspect(), width, height);
  }
  // The picture is drawn at the integer scale the window shows it at (or smooths it
  // from, at 4:3 or stretched), so that the renderer copies it as it is.
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return;
  if (!MakeTexture(TextureScale(pc::DisplayWidth(display), width, height))) return;
  const int scale = texture_scale_;
  if (shown_.Changed(display, Monitor().PictureAspect())) {
    uint32_t rows = shown_.ChangedRows();
    const int moved = shown_.ScrolledLines();
    if (moved != 0) {
      const Rect placed = PicturePlacement(pc::DisplayWidth(display), pc::kDisplayHeight,
                                           Monitor().PictureAspect(), width, height);
      const bool as_is = placed.Width == pc::DisplayWidth(display) * scale &&
                         placed.Height == pc::kDisplayHeight * scale;
      if (!as_is) rows = FrameChange::kAllRows;
    }
    bool drawn = true;
    if (rows == FrameChange::kAllRows) {
      ring_top_ = 0;
      drawn = DrawLines(0, pc::kDisplayHeight, [&](uint32_t* pixels, int stride) {
        pc::RenderFrame(display, pixels, stride, scale);
      });
      redrawn_.assign(1, {0, pc::kDisplayHeight});
    } else {
      // A scroll keeps the lines drawn, moved round the ring, and the window is shown
      // whole; the lines it brings in are among the rows to draw. A scan line every frame
      // at scale 2 under Xvfb (BM_WindowScrolling): 2.7 % of a core drawing every line of
      // every frame, 2.0 % so.
      if (moved != 0) {
        ring_top_ =
            ((ring_top_ + moved) % pc::kDisplayHeight + pc::kDisplayHeight) % pc::kDisplayHeight;
        needs_present_ = true;
      }
      // A blinking cell or the cursor turning redraws its row alone: for the picture
      // viewed with a blinking cell, RenderFrame was 0.2 % of a core under Xvfb.
      for (int row = 0; row < 32; ++row) {
        if ((rows >> row & 1) == 0) continue;
        const pc::LineSpan lines = pc::RowLines(display, row);
        if (lines.First == lines.End) break;
        drawn = DrawFrameLines(lines.First, lines.End,
                               [&](uint32_t* pixels, int stride) {
                                 pc::RenderRow(display, row, pixels, stride, scale);
                               }) &&
                drawn;
        redrawn_.push_back(lines);
      }
    }
    // Drawn in part, the texture would go on showing what it missed.
    if (!drawn) shown_.Forget();
    picture_width_ = pc::DisplayWidth(display);
  }
  // A key's feedback that comes or goes shows the whole picture again, with it or without.
  if (std::string text = Feedback(); text != feedback_text_) {
    feedback_text_ = std::move(text);
    if (feedback_ != nullptr) SDL_DestroyTexture(feedback_);
    feedback_ = nullptr;
    const FeedbackStrip strip = host::DrawFeedback(feedback_text_);
    if (strip.Width > 0) {
      feedback_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC,
                                    strip.Width, strip.Height);
      if (feedback_ != nullptr)
        SDL_UpdateTexture(feedback_, nullptr, strip.Pixels.data(),
                          strip.Width * static_cast<int>(sizeof(uint32_t)));
    }
    needs_present_ = true;
  }
  if (needs_present_ || !redrawn_.empty()) Present();
}

void SdlFrontend::DrawFeedback(const SDL_Rect& target, int scale) {
  if (feedback_ == nullptr) return;
  int width = 0, height = 0;
  SDL_QueryTexture(feedback_, nullptr, nullptr, &width, &height);
  scale = std::max(1, scale);
  // A cell in from the picture's bottom-left corner, away from the browser's list.
  const SDL_Rect place{target.x + 9 * scale, target.y + target.h - 2 * height * scale,
                       width * scale, height * scale};
  SDL_RenderCopy(renderer_, feedback_, nullptr, &place);
}

bool SdlFrontend::DrawLines(int first, int end, const std::function<void(uint32_t*, int)>& render) {
  const int scale = texture_scale_;
  const SDL_Rect lines{0, first * scale, pc::kDisplayWidth * scale, (end - first) * scale};
  void* locked = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, &lines, &locked, &pitch) != 0) return false;
  // Drawn straight into the texture when its rows are whole pixels apart, as they are.
  const size_t row_bytes = static_cast<size_t>(lines.w) * sizeof(uint32_t);
  if (pitch % sizeof(uint32_t) == 0 && static_cast<size_t>(pitch) >= row_bytes) {
    render(static_cast<uint32_t*>(locked), pitch / static_cast<int>(sizeof(uint32_t)));
  } else {
    pixels_.resize(static_cast<size_t>(lines.w) * lines.h);
    render(pixels_.data(), lines.w);
    for (int y = 0; y < lines.h; ++y) {
      std::memcpy(static_cast<uint8_t*>(locked) + static_cast<size_t>(y) * pitch,
                  pixels_.data() + static_cast<size_t>(y) * lines.w, row_bytes);
    }
  }
  SDL_UnlockTexture(texture_);
  return true;
}

bool SdlFrontend::DrawFrameLines(int first, int end,
                                 const std::function<void(uint32_t*, int)>& render) {
  const int top = (ring_top_ + first) % pc::kDisplayHeight;
  const int count = end - first;
  if (top + count <= pc::kDisplayHeight) return DrawLines(top, top + count, render);
  // Round the ring's end: drawn aside, then copied in two.
  const int scale = texture_scale_;
  const int width = pc::kDisplayWidth * scale;
  wrapped_.resize(static_cast<size_t>(width) * count * scale);
  render(wrapped_.data(), width);
  const int before_end = pc::kDisplayHeight - top;
  const auto copy = [&](int from_line, int lines) {
    return [&, from_line, lines](uint32_t* pixels, int stride) {
      for (int y = 0; y < lines * scale; ++y) {
        std::memcpy(pixels + static_cast<size_t>(y) * stride,
                    wrapped_.data() + static_cast<size_t>(from_line * scale + y) * width,
                    static_cast<size_t>(width) * sizeof(uint32_t));
      }
    };
  };
  const bool drawn = DrawLines(top, pc::kDisplayHeight, copy(0, before_end));
  return DrawLines(0, count - before_end, copy(before_end, count - before_end)) && drawn;
}

void SdlFrontend::CopyFrameLines(int first, int end, const SDL_Rect& target, int scale) {
  const int width = picture_width_ * scale;
  while (first < end) {
    const int top = (ring_top_ + first) % pc::kDisplayHeight;
    const int count = std::min(end - first, pc::kDisplayHeight - top);
    const SDL_Rect part{0, top * scale, width, count * scale};
    const SDL_Rect there{target.x, target.y + first * scale, width, count * scale};
    SDL_RenderCopy(renderer_, texture_, &part, &there);
    first += count;
  }
}

void SdlFrontend::Present() {
  const bool whole = needs_present_;
  needs_present_ = false;
  std::vector<pc::LineSpan> lines;
  lines.swap(redrawn_);
  x11_.Touched();
  const SDL_Rect drawn = drawn_;
  drawn_ = {};
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return;
  const Aspect aspect = Monitor().PictureAspect();
  const Rect placed = PicturePlacement(picture_width_, pc::kDisplayHeight, aspect, width, height);
  if (placed.Width == 0) return;
  const SDL_Rect target{placed.X, placed.Y, placed.Width, placed.Height};
  // The texture holds the picture at its scale: square pixels are copied as they are,
  // 4:3 and stretched smoothed from there, which loses no frame pixel where smoothing the
  // frame itself would blur each edge over the whole scale.
  const int scale = texture_scale_;
  const SDL_Rect source{0, 0, picture_width_ * scale, pc::kDisplayHeight * scale};
  const bool as_is = target.w == source.w && target.h == source.h;
  const bool same_place = SDL_RectEquals(&target, &drawn);
  if (keeps_picture_ && !whole && same_place && as_is) {
    // The window's image still holds the rest: only the lines drawn anew are copied. For
    // the picture viewed with a blinking cell under Xvfb, copying the whole picture was
    // 0.13 % of a core.
    for (const pc::LineSpan& span : lines) CopyFrameLines(span.First, span.End, target, scale);
    DrawFeedback(target, scale);
    SDL_RenderPresent(renderer_);
    drawn_ = target;
    ++presented_;
    return;
  }
  // Black around the picture only: clearing all of it first would fill every pixel twice.
  const SDL_Rect borders[] = {
      {0, 0, width, target.y},
      {0, target.y + target.h, width, height - target.y - target.h},
      {0, target.y, target.x, target.h},
      {target.x + target.w, target.y, width - target.x - target.w, target.h}};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  for (const SDL_Rect& border : borders) {
    if (border.w > 0 && border.h > 0) SDL_RenderFillRect(renderer_, &border);
  }
  // (One copy a frame: a scale mode is read when the renderer runs its queue.)
  if (as_is) {
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    CopyFrameLines(0, pc::kDisplayHeight, target, scale);
  } else if (ring_top_ != 0) {
    // Smoothed, the ring's seam would show: the next frame is drawn whole, in order.
    shown_.Forget();
    needs_present_ = true;
    return;
  } else {
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);
    SDL_RenderCopy(renderer_, texture_, &source, &target);
  }
  if (as_is) drawn_ = target;
  DrawFeedback(target, std::max(1, target.h / pc::kDisplayHeight));
  SDL_RenderPresent(renderer_);
  ++presented_;
}

}  // namespace host
