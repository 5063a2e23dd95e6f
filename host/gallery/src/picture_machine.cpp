#include "gallery/picture_machine.h"

#include "pc/frontend.h"
#include "pc/keyboard.h"
#include "pc/viewing_observer.h"

namespace host::gallery {

// Keys: none but the break. The machine polls at every safe point; the clock is read
// only every so many polls, which keeps a poll to a load and a compare.
class PictureMachine::BreakFrontend final : public pc::Frontend {
 public:
  BreakFrontend(const std::atomic<bool>& stop, Clock::time_point deadline)
      : stop_(stop), deadline_(deadline) {}

  void PollInput(pc::TimeNs /*now*/, pc::Keyboard& keyboard) override {
    if (keyboard.BreakPending()) return;
    bool due = stop_.load(std::memory_order_relaxed);
    if (!due && ++polls_ % 64 == 0) due = Clock::now() >= deadline_;
    if (due) keyboard.PressCtrlBreak();
  }

 private:
  const std::atomic<bool>& stop_;
  Clock::time_point deadline_;
  uint32_t polls_ = 0;
};

// The text file opened, and how it was closed: all the gallery asks of a viewing.
class PictureMachine::Viewing final : public pc::ViewingObserver {
 public:
  void TextFileOpened(const std::filesystem::path& host_path, pc::FileView& /*bytes*/) override {
    opened = host_path;
    closed_at_end = false;
  }
  void TextFileClosed(bool read_to_end) override { closed_at_end = read_to_end; }

  std::filesystem::path opened;
  bool closed_at_end = false;
};

PictureMachine::PictureMachine(const std::filesystem::path& root, const std::atomic<bool>& stop,
                               Clock::time_point deadline)
    : stop_(stop),
      frontend_(std::make_unique<BreakFrontend>(stop, deadline)),
      viewing_(std::make_unique<Viewing>()) {
  pc::MachineConfig config;
  config.Root = root;
  config.Opl2Present = false;
  config.Viewing = viewing_.get();
  machine_ = pc::MakeMachine(*frontend_, config);
}

PictureMachine::~PictureMachine() = default;

const std::filesystem::path& PictureMachine::OpenedHostPath() const {
  return viewing_->opened;
}

bool PictureMachine::ClosedAtEnd() const {
  return viewing_->closed_at_end;
}

}  // namespace host::gallery
