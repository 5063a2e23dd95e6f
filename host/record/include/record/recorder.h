#pragma once
// A recording made beside the machine. The machine's thread hands over each frame's
// display (a copy of video memory and the registers) and the sound; a thread of the
// recorder's own draws the pictures as the monitor shows them and encodes them. The
// queue between them is bounded: a run on virtual time waits for room (the machine's
// time stands still meanwhile), a live one drops the recording instead, so the live
// picture never waits for an encoder. The file is written under a temporary name beside
// the one it will have, and takes that name only when it is whole; a recording that
// fails or is dropped leaves nothing behind.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/monitor.h"
#include "pc/vga_display.h"
#include "record/video_encoder.h"

namespace host {

struct RecordingPlan {
  VideoFormat Format = VideoFormat::kMkv;
  // The directory the temporary file is made in: the finished file's own.
  std::filesystem::path Directory = ".";
  // The box every picture is placed in, as the monitor places it (ShowOnMonitor): a
  // recording keeps one size from its first frame to its last.
  int Width = pc::kDisplayWidth, Height = pc::kDisplayHeight;
  bool Sound = true;
  bool HalfChroma = false;    // see VideoSettings
  bool DropWhenFull = false;  // live: drop the recording; else wait for room
  size_t QueueLength = 64;    // frames and pieces of sound waiting, at most
};

class Recorder {
 public:
  // Makes the temporary file and starts the encoder and its thread. Null, with one line
  // in *error, when that can't be done.
  static std::unique_ptr<Recorder> Start(const RecordingPlan& plan, std::string* error);
  // Abandons a recording not finished: its thread stops, its file goes.
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // The picture of machine frame `frame` from `display` at `aspect`.
  void Frame(int64_t frame, const pc::DisplayState& display, Aspect aspect);
  void Samples(const int16_t* samples, size_t count);

  // No more input: the thread encodes what is queued and closes the file. At once.
  void Close();
  // Waits for the thread after Close. True when the file is whole at PartName(); false
  // with the reason (a failure, or "dropped: ...") after removing it.
  bool Wait(std::string* error);
  // Close, Wait, and the whole file renamed to `file` (over what is there).
  bool FinishAs(const std::filesystem::path& file, std::string* error);

  const std::filesystem::path& PartName() const { return part_; }
  bool Dropped() const { return dropped_.load(); }
  // The encoder or the file failed: the rest is not encoded.
  bool Failed() const { return failed_.load(); }

 private:
  struct Item {
    bool IsFrame = false;
    int64_t FrameNumber = 0;
    pc::DisplayState Display;
    Aspect PictureAspect = Aspect::kSquare;
    std::vector<uint8_t> Memory;
    std::vector<int16_t> Sound;
  };

  Recorder(const RecordingPlan& plan, std::filesystem::path part,
           std::unique_ptr<VideoEncoder> encoder);
  void Push(Item item);
  void Run();
  void Encode(Item& item);

  RecordingPlan plan_;
  std::filesystem::path part_;
  std::unique_ptr<VideoEncoder> encoder_;
  std::vector<uint32_t> frame_;  // the thread's: one frame's pixels

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> queue_;
  bool closed_ = false;
  bool abandon_ = false;
  std::atomic<bool> dropped_{false};
  std::atomic<bool> failed_{false};
  std::string result_;  // the thread's finishing error, read after the join
  bool waited_ = false, whole_ = false;
  std::thread thread_;
};

}  // namespace host
