#include "record/recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

constexpr size_t kVideoMemorySize = 65536;

// A new file of ours in `directory`, hidden by its dot, made only if the name was free;
// a few names are tried.
bool MakePartFile(const std::filesystem::path& directory, VideoFormat format,
                  std::filesystem::path& part, std::string* error) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[96];
    std::snprintf(name, sizeof name, ".vuriduz-recording-%ld-%u.%s.part",
                  static_cast<long>(::getpid()), counter++, FormatEnding(format));
    const std::filesystem::path path = directory / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      *error = std::strerror(errno);
      return false;
    }
    ::close(fd);
    part = path;
    return true;
  }
  *error = "no free temporary name";
  return false;
}

}  // namespace

std::unique_ptr<Recorder> Recorder::Start(const RecordingPlan& plan, std::string* error) {
  std::string why;
  std::filesystem::path part;
  const std::filesystem::path directory = plan.Directory.empty() ? "." : plan.Directory;
  if (!MakePartFile(directory, plan.Format, part, &why)) {
    if (error) *error = why;
    return nullptr;
  }
  VideoSettings settings{.Format = plan.Format,
                         .Width = plan.Width,
                         .Height = plan.Height,
                         .Sound = plan.Sound && HasSound(plan.Format),
                         .HalfChroma = plan.HalfChroma};
  std::unique_ptr<VideoEncoder> encoder = VideoEncoder::Open(part, settings, &why);
  if (encoder == nullptr) {
    ::unlink(part.c_str());
    if (error) *error = why;
    return nullptr;
  }
  return std::unique_ptr<Recorder>(new Recorder(plan, std::move(part), std::move(encoder)));
}

Recorder::Recorder(const RecordingPlan& plan, std::filesystem::path part,
                   std::unique_ptr<VideoEncoder> encoder)
    : plan_(plan),
      part_(std::move(part)),
      encoder_(std::move(encoder)),
      frame_(static_cast<size_t>(pc::kDisplayWidth) * pc::kDisplayHeight) {
  plan_.QueueLength = std::max<size_t>(plan_.QueueLength, 1);
  thread_ = std::thread([this] { Run(); });
}

Recorder::~Recorder() {
  if (!waited_) {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      abandon_ = true;
    }
    changed_.notify_all();
    std::string ignored;
    Wait(&ignored);
  }
  if (!whole_ && !part_.empty()) ::unlink(part_.c_str());
}

void Recorder::Push(Item item) {
  if (dropped_ || failed_) return;
  {
    std::unique_lock lock(mutex_);
    if (closed_) return;
    if (queue_.size() >= plan_.QueueLength) {
      if (plan_.DropWhenFull) {
        dropped_ = true;
        abandon_ = true;
        closed_ = true;
        queue_.clear();
        lock.unlock();
        changed_.notify_all();
        return;
      }
      // The thread takes an item or fails at each step, so this wait ends.
      changed_.wait(lock, [&] { return queue_.size() < plan_.QueueLength || failed_; });
      if (failed_) return;
    }
    queue_.push_back(std::move(item));
  }
  changed_.notify_all();
}

void Recorder::Frame(int64_t frame, const pc::DisplayState& display, Aspect aspect) {
  if (dropped_ || failed_) return;
  Item item;
  item.IsFrame = true;
  item.FrameNumber = frame;
  item.Display = display;
  item.PictureAspect = aspect;
  if (display.Memory != nullptr) {
    item.Memory.assign(display.Memory, display.Memory + kVideoMemorySize);
    item.Display.Memory = item.Memory.data();
  }
  Push(std::move(item));
}

void Recorder::Samples(const int16_t* samples, size_t count) {
  if (count == 0 || !plan_.Sound || dropped_ || failed_) return;
  Item item;
  item.Sound.assign(samples, samples + count);
  Push(std::move(item));
}

void Recorder::Encode(Item& item) {
  if (!item.IsFrame) {
    encoder_->AddSamples(item.Sound.data(), item.Sound.size());
    return;
  }
  if (!item.Memory.empty()) item.Display.Memory = item.Memory.data();
  pc::RenderFrame(item.Display, frame_.data());
  const MonitorImage picture =
      ShowOnMonitor(frame_.data(), pc::DisplayWidth(item.Display), pc::kDisplayHeight,
                    pc::kDisplayWidth, item.PictureAspect, plan_.Width, plan_.Height);
  encoder_->AddFrame(item.FrameNumber, picture.Pixels.data());
}

void Recorder::Run() {
  for (;;) {
    Item item;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !queue_.empty() || closed_; });
      if (abandon_) return;
      if (queue_.empty()) break;  // closed, and all of it encoded
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    changed_.notify_all();
    Encode(item);
    if (encoder_->Failed()) {
      failed_ = true;
      changed_.notify_all();
      break;
    }
  }
  std::string error;
  if (!encoder_->Finish(&error)) {
    result_ = error;
    failed_ = true;
  }
  changed_.notify_all();
}

void Recorder::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool Recorder::Wait(std::string* error) {
  if (!waited_) {
    if (thread_.joinable()) thread_.join();
    waited_ = true;
    whole_ = !dropped_ && !failed_ && !abandon_;
    if (!whole_) {
      ::unlink(part_.c_str());
      if (result_.empty()) {
        result_ = dropped_ ? "the encoder fell behind the machine, and the recording was dropped"
                           : "the recording was abandoned";
      }
    }
  }
  if (error) *error = whole_ ? "" : result_;
  return whole_;
}

bool Recorder::FinishAs(const std::filesystem::path& file, std::string* error) {
  Close();
  if (!Wait(error)) return false;
  if (std::rename(part_.c_str(), file.c_str()) != 0) {
    if (error) *error = std::strerror(errno);
    ::unlink(part_.c_str());
    whole_ = false;
    return false;
  }
  part_.clear();
  return true;
}

}  // namespace host
