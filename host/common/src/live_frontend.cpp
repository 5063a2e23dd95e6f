#include "host/live_frontend.h"

#include "host/line_speed.h"
#include "host/viewing_title.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

namespace host {

namespace {

Aspect NextAspect(Aspect aspect) {
  switch (aspect) {
    case Aspect::kSquare:
      return Aspect::kFourThree;
    case Aspect::kFourThree:
      return Aspect::kStretch;
    case Aspect::kStretch:
      break;
  }
  return Aspect::kSquare;
}

}  // namespace

pc::TimeNs LiveFrontend::HostNow() {
  const auto now = std::chrono::steady_clock::now();
  if (!clock_started_) {
    clock_started_ = true;
    clock_start_ = now;
  }
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now - clock_start_).count();
}

void LiveFrontend::Samples(const int16_t* samples, size_t count) {
  if (sound_ == nullptr || count == 0) return;
  if (!volume_.Unity()) {
    scaled_.assign(samples, samples + count);
    volume_.Apply(scaled_.data(), scaled_.size());
    samples = scaled_.data();
  }
  sound_->Play(samples, count);
  if (Recording()) recording_->Samples(samples, count);
}

void LiveFrontend::RecordFrame(int64_t frame, const pc::DisplayState& display) {
  if (recording_ == nullptr) return;
  if (recording_->Recording()) recording_->Frame(frame, display, monitor_.PictureAspect());
  if (recording_->Recording() != recording_shown_) {
    recording_shown_ = !recording_shown_;
    TitleChanged();
  }
}

void LiveFrontend::Configure(const MonitorOptions& monitor, uint32_t baud) {
  monitor_ = MonitorControl(monitor.User, monitor.FollowPictures);
  baud_ = baud;
}

void LiveFrontend::Attach(pc::Machine* machine) {
  machine_ = machine;
  if (machine_ == nullptr) return;
  viewing_.OnChange = [this](ViewingChange change) { ViewingChanged(change); };
  viewing_.SetDirectory(machine_->CurrentHostDirectory());
  machine_->SetVgaOverride(monitor_.Vga());
  machine_->SetLineSpeed(baud_);
  TitleChanged();
}

void LiveFrontend::PressProgramKeys(std::span<const KeyEvent> keys, pc::Keyboard& keyboard) {
  if (machine_ != nullptr && machine_->Transfer().Paced) {
    for (const KeyEvent& key : keys) {
      if (!key.CtrlBreak && key.Word >> 8 == pc::scan::kEsc) {
        machine_->FinishPacing();
        break;
      }
    }
  }
  PressKeys(keys, keyboard);
}

std::string LiveFrontend::Title() {
  const bool paced = machine_ != nullptr && machine_->Transfer().Paced;
  return ViewingTitle(
      viewing_, {.Baud = baud_, .Paced = paced, .Recording = Recording(), .Notice = TitleNotice()});
}

void LiveFrontend::FollowTheLine() {
  const bool paced = machine_ != nullptr && machine_->Transfer().Paced;
  const bool feedback = !Feedback().empty();
  if (paced == paced_ && feedback == feedback_in_title_) return;
  paced_ = paced;
  feedback_in_title_ = feedback;
  TitleChanged();
}

std::string LiveFrontend::Feedback() {
  if (!feedback_.empty() && HostNow() >= feedback_until_) feedback_.clear();
  return feedback_;
}

void LiveFrontend::ViewingChanged(ViewingChange change) {
  if (monitor_.Follow(change, viewing_) && machine_ != nullptr)
    machine_->SetVgaOverride(monitor_.Vga());
  TitleChanged();
}

void LiveFrontend::ChangeMonitor(const MonitorSettings& changes) {
  monitor_.ChangeUser(changes);
  if (machine_ != nullptr) machine_->SetVgaOverride(monitor_.Vga());
}

bool LiveFrontend::TakeScreenshotRequest() {
  const bool asked = screenshot_asked_;
  screenshot_asked_ = false;
  return asked;
}

namespace {

// What a front-end key did, in words, from the settings after it.
std::string FeedbackText(FrontendAction action, const MonitorControl& monitor,
                         const pc::DisplayState& before, const Volume& volume, uint32_t baud) {
  switch (action) {
    case FrontendAction::kIceColours:
      return before.BlinkEnabled ? "iCE colours on" : "iCE colours off";
    case FrontendAction::kLetterWidth:
      return before.CharacterWidth == 8 ? "9-dot letters" : "8-dot letters";
    case FrontendAction::kAspect:
      switch (monitor.PictureAspect()) {
        case Aspect::kSquare:
          return "square pixels";
        case Aspect::kFourThree:
          return "4:3";
        case Aspect::kStretch:
          return "stretched";
      }
      return {};
    case FrontendAction::kLineSpeedSlower:
    case FrontendAction::kLineSpeedFaster:
    case FrontendAction::kLineSpeedOff:
      return baud == 0 ? "line speed off" : LineSpeedText(baud);
    case FrontendAction::kFinishPicture:
      return "all at once";
    case FrontendAction::kMute:
    case FrontendAction::kVolumeDown:
    case FrontendAction::kVolumeUp:
      if (volume.Muted()) return "sound off";
      return "volume " + std::to_string(volume.Level() * 100 / Volume::kSteps) + " %";
    case FrontendAction::kScreenshot:
    case FrontendAction::kRecord:  // the title says it for as long as it records
    case FrontendAction::kFullScreen:
      break;
  }
  return {};
}

constexpr pc::TimeNs kFeedbackNs = 1'000'000'000;

}  // namespace

bool LiveFrontend::TakeSharedAction(FrontendAction action) {
  const pc::DisplayState before =
      machine_ != nullptr ? machine_->CurrentDisplay() : pc::DisplayState{};
  const bool taken = TakeAction(action);
  if (taken) {
    std::string text = FeedbackText(action, monitor_, before, volume_, baud_);
    if (!text.empty()) {
      feedback_ = std::move(text);
      feedback_until_ = HostNow() + kFeedbackNs;
      TitleChanged();
    }
  }
  return taken;
}

bool LiveFrontend::TakeAction(FrontendAction action) {
  // What the screen shows now, which the toggles turn over: the program's registers
  // where the user has said nothing.
  const pc::DisplayState shown =
      machine_ != nullptr ? machine_->CurrentDisplay() : pc::DisplayState{};
  switch (action) {
    case FrontendAction::kMute:
      volume_.ToggleMute();
      return true;
    case FrontendAction::kVolumeDown:
      volume_.Softer();
      return true;
    case FrontendAction::kVolumeUp:
      volume_.Louder();
      return true;
    case FrontendAction::kScreenshot:
      screenshot_asked_ = true;
      return true;
    case FrontendAction::kRecord:
      if (recording_ == nullptr) return true;
      recording_shown_ = recording_->Toggle(shown, monitor_.PictureAspect(), WantsSound());
      TitleChanged();
      return true;
    case FrontendAction::kIceColours:
      ChangeMonitor({.Ice = shown.BlinkEnabled});
      return true;
    case FrontendAction::kLetterWidth:
      ChangeMonitor({.CharacterWidth = shown.CharacterWidth == 8 ? 9 : 8});
      return true;
    case FrontendAction::kAspect:
      ChangeMonitor({.PictureAspect = NextAspect(monitor_.PictureAspect())});
      return true;
    case FrontendAction::kLineSpeedSlower:
    case FrontendAction::kLineSpeedFaster:
    case FrontendAction::kLineSpeedOff:
      baud_ = action == FrontendAction::kLineSpeedOff      ? 0
              : action == FrontendAction::kLineSpeedSlower ? SlowerLineSpeed(baud_)
                                                           : FasterLineSpeed(baud_);
      if (machine_ != nullptr) machine_->SetLineSpeed(baud_);
      TitleChanged();
      return true;
    case FrontendAction::kFinishPicture:
      if (machine_ != nullptr) machine_->FinishPacing();
      return true;
    case FrontendAction::kFullScreen:
      break;
  }
  return false;
}

}  // namespace host
