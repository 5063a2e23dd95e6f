#pragma once
// What the live front-ends (terminal, window, page) share: the host's monotonic clock,
// the sound device and its volume, the monitor's settings (the user's, with a viewed
// picture's SAUCE settings over them for its viewing), the line speed, the recording
// of what the user sees and hears, and the front-end keys they act on alike.
#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "host/frontend_keys.h"
#include "host/key_event.h"
#include "host/monitor_options.h"
#include "host/monitor_settings.h"
#include "host/recording_sink.h"
#include "host/sound_device.h"
#include "host/viewing.h"
#include "pc/frontend.h"

namespace pc {
class Machine;
}  // namespace pc

namespace host {

class LiveFrontend : public pc::Frontend {
 public:
  bool LiveClock() const override { return true; }
  // Nanoseconds of the host's steady clock; time 0 is when the machine first asks.
  pc::TimeNs HostNow() override;

  // Where the sound goes; none (the default) keeps the machine silent.
  void SetSound(SoundDevice* device) { sound_ = device; }
  bool WantsSound() const override { return sound_ != nullptr && sound_->Playing(); }
  void Samples(const int16_t* samples, size_t count) override;
  const Volume& SoundVolume() const { return volume_; }

  // Where Shift+F2's recordings go; none takes none.
  void SetRecording(RecordingSink* sink) { recording_ = sink; }
  bool Recording() const { return recording_ != nullptr && recording_->Recording(); }

  // The command line's monitor options and line speed; before Attach.
  void Configure(const MonitorOptions& monitor, uint32_t baud);
  // What the machine is to tell of the program's viewing (pc::MachineConfig::Viewing): a
  // picture opened for viewing brings its SAUCE settings, the browser the user's back.
  pc::ViewingObserver* Observer() { return &viewing_; }
  // The machine the keys act on (its VGA settings, its line), once it is made; it takes
  // the settings at once. Null when it goes.
  void Attach(pc::Machine* machine);
  const MonitorControl& Monitor() const { return monitor_; }
  const ViewingTracker& Viewing() const { return viewing_; }
  // The line speed the keys have set (or --baud): 0 is off.
  uint32_t LineSpeed() const { return baud_; }

 protected:
  // The actions every live front-end takes alike: mute and volume, the monitor's
  // settings, the line speed, and the screenshot's request (TakeScreenshotRequest).
  // False for the others (full screen), which are each front-end's own.
  bool TakeSharedAction(FrontendAction action);
  // Whether a screenshot was asked for since the last call: the front-end takes it of the
  // next frame, as that frame begins.
  bool TakeScreenshotRequest();
  // The keys for the program, into its keyboard. Esc while a file arrives at the line's
  // speed brings the rest at once (as F9 does): the program acts on it as soon as it reads
  // it, not when the line would have brought the whole picture.
  void PressProgramKeys(std::span<const KeyEvent> keys, pc::Keyboard& keyboard);
  // The title to show (viewing_title.h): what the program shows, what it cannot show of
  // it, the line speed, and the front-end's own notice.
  std::string Title();
  virtual std::string TitleNotice() { return {}; }
  // The title may have changed: what the program shows, the line speed, or whether a
  // file arrives at it. Told when the machine is attached too.
  virtual void TitleChanged() {}
  // Each front-end calls this as a frame begins: a paced file that has all arrived, or
  // a key's feedback that has had its time, changes the title.
  void FollowTheLine();
  // The frame that begins, for a recording going: each front-end's FrameBegins hands it
  // on. A recording that starts or stops (by the key, or dropped) changes the title.
  void RecordFrame(int64_t frame, const pc::DisplayState& display);

  // What the front-end's last key did, in words ("iCE colours on", "2400 baud"), for
  // about a second after it: drawn over the picture (never into video memory, a
  // screenshot or a recording), or put in a terminal's title. Empty otherwise.
  std::string Feedback();
  pc::Machine* AttachedMachine() const { return machine_; }

 private:
  void ChangeMonitor(const MonitorSettings& changes);
  bool TakeAction(FrontendAction action);
  void ViewingChanged(ViewingChange change);

  bool clock_started_ = false;
  std::chrono::steady_clock::time_point clock_start_{};
  SoundDevice* sound_ = nullptr;
  Volume volume_;
  std::vector<int16_t> scaled_;
  MonitorControl monitor_;
  ViewingTracker viewing_;
  bool paced_ = false;  // as the title last said
  std::string feedback_;
  pc::TimeNs feedback_until_ = 0;
  bool feedback_in_title_ = false;
  uint32_t baud_ = 0;
  pc::Machine* machine_ = nullptr;
  bool screenshot_asked_ = false;
  RecordingSink* recording_ = nullptr;
  bool recording_shown_ = false;  // as the title last told it
};

}  // namespace host
