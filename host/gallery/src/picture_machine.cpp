#include "gallery/picture_machine.h"

#include "pc/keyboard.h"
#include "pc/machine.h"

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

PictureMachine::PictureMachine(const std::filesystem::path& root, const std::atomic<bool>& stop,
                               Clock::time_point deadline)
    : stop_(stop), frontend_(std::make_unique<BreakFrontend>(stop, deadline)) {
  pc::MachineConfig config;
  config.Root = root;
  config.Opl2Present = false;
  machine_ = std::make_unique<pc::Machine>(*frontend_, config);
}

PictureMachine::~PictureMachine() = default;

pc::Services& PictureMachine::Program() {
  return *machine_;
}

std::filesystem::path PictureMachine::CurrentHostDirectory() const {
  return machine_->CurrentHostDirectory();
}

uint64_t PictureMachine::BytesRead() const {
  return machine_->Transfer().BytesRead;
}

void PictureMachine::SetVgaOverride(const pc::VgaOverride& settings) {
  machine_->SetVgaOverride(settings);
}

std::filesystem::path PictureMachine::OpenedHostPath() const {
  return machine_->HostPlace();
}

pc::DisplayState PictureMachine::CurrentDisplay() const {
  return machine_->CurrentDisplay();
}

}  // namespace host::gallery
