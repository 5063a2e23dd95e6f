#pragma once
// The machine's sound on the host's audio device through SDL's audio subsystem alone,
// so the terminal plays it as the window does. The sound libraries' own messages are
// kept from the user: a missing device is one line of ours, said once after the run.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/sound_device.h"
#include "host/sound_queue.h"

namespace host {

// Silences what SDL and the libraries below it (ALSA, Wayland) would print on standard
// error, at their sources, and keeps PulseAudio's client from writing where no server is
// (pulse_client.h). Call before SDL starts anything; safe to call again.
void QuietHostLibraries();

class SdlAudio final : public SoundDevice {
 public:
  SdlAudio() = default;
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Opens the default device. False when there is none.
  bool Open();
  void Close();

  bool Playing() const override;
  void Play(const int16_t* samples, size_t count) override;
  // The window's event for a device that went away (SDL_AUDIODEVICEREMOVED).
  void DeviceRemoved(SDL_AudioDeviceID device);

  // Whether the run had no sound: no device at the start, or it went away. The user is
  // told so once (MusicOffNotice), after the run.
  bool MusicOff() const { return !opened_ || lost_; }
  static constexpr const char* kMusicOffNotice = "no sound device: the music is off";

 private:
  void Lose();

  SDL_AudioDeviceID device_ = 0;
  bool started_ = false;  // the audio subsystem
  bool opened_ = false;   // a device was opened
  bool lost_ = false;     // and went away
  std::vector<int16_t> silence_;
  SoundQueuePlanner planner_;
};

}  // namespace host
