#pragma once
// Shift+F2 in the window and the terminal: a WebM video of what the user sees (the
// picture as the monitor shows it, at its own size: 720 x 400, or 720 x 540 at 4:3) and
// hears (after mute and volume), encoded beside the machine. A recording that starts
// takes the picture's size for its whole length. One that the encoder can't keep up with
// is dropped rather than hold the live picture. The finished ones are named at the end
// of the run, each the first free vuriduz-NNNN.webm where vuriduz started, and said
// with the screenshots.
#include <memory>
#include <vector>

#include "host/recording_sink.h"
#include "host/screenshot.h"
#include "record/recorder.h"

namespace host {

class LiveRecording : public RecordingSink {
 public:
  // About two seconds of frames and sound may wait for the encoder.
  static constexpr size_t kQueueLength = 280;

  explicit LiveRecording(ScreenshotFolder& folder) : folder_(folder) {}
  ~LiveRecording() override { Finish(); }

  bool Toggle(const pc::DisplayState& shown, Aspect aspect, bool sound) override;
  bool Recording() const override;
  void Frame(int64_t frame, const pc::DisplayState& display, Aspect aspect) override;
  void Samples(const int16_t* samples, size_t count) override;

  // Stops the recording going, waits for every one to be encoded and gives each its name
  // (or its failure) in the folder, for the folder's report. At the end of the run.
  void Finish();

 private:
  void Stop();

  ScreenshotFolder& folder_;
  std::unique_ptr<Recorder> current_;
  std::vector<std::unique_ptr<Recorder>> closing_;
};

}  // namespace host
