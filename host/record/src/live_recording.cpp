#include "record/live_recording.h"

namespace host {

bool LiveRecording::Toggle(const pc::DisplayState& shown, Aspect aspect, bool sound) {
  if (Recording()) {
    Stop();
    return false;
  }
  Stop();  // one dropped meanwhile
  RecordingPlan plan;
  plan.Format = VideoFormat::kWebm;
  plan.Directory = folder_.Directory();
  const Rect box = PictureAtScale(pc::DisplayWidth(shown), pc::kDisplayHeight, aspect, 1);
  plan.Width = box.Width;
  plan.Height = box.Height;
  plan.Sound = sound;
  plan.HalfChroma = false;  // one host pixel a VGA pixel: shaded blocks need full chroma
  plan.DropWhenFull = true;
  plan.QueueLength = kQueueLength;
  std::string error;
  current_ = Recorder::Start(plan, &error);
  if (!current_) folder_.RecordingFailed(error);
  return current_ != nullptr;
}

bool LiveRecording::Recording() const {
  return current_ != nullptr && !current_->Dropped() && !current_->Failed();
}

void LiveRecording::Frame(int64_t frame, const pc::DisplayState& display, Aspect aspect) {
  if (current_ == nullptr) return;
  current_->Frame(frame, display, aspect);
  if (!Recording()) Stop();
}

void LiveRecording::Samples(const int16_t* samples, size_t count) {
  if (current_ != nullptr) current_->Samples(samples, count);
}

void LiveRecording::Stop() {
  if (current_ == nullptr) return;
  current_->Close();  // the thread finishes the file on its own
  closing_.push_back(std::move(current_));
}

void LiveRecording::Finish() {
  Stop();
  for (std::unique_ptr<Recorder>& recorder : closing_) {
    std::string error;
    if (recorder->Wait(&error)) {
      folder_.KeepRecording(recorder->PartName(), FormatEnding(VideoFormat::kWebm));
    } else {
      folder_.RecordingFailed(error);
    }
  }
  closing_.clear();
}

}  // namespace host
