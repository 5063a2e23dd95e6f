#include "audio/sdl_audio.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/pulse_client.h"
#include "host/sound_queue.h"
#include "pc/sound_format.h"

namespace host {

namespace {

constexpr int kRate = pc::kSampleRate;

void SilentSdlLog(void*, int, SDL_LogPriority, const char*) {}
void SilentAlsa(const char*, int, const char*, int, const char*, ...) {}
void SilentWayland(const char*, va_list) {}

// The library's function `name`, from the copy SDL uses: the same soname is the same
// library, loaded once (SDL links it, or opens it the same way later). Kept loaded.
void* LibraryFunction(const char* soname, const char* name) {
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  return library != nullptr ? dlsym(library, name) : nullptr;
}

// The drivers SDL may try, in its own order, when the user named none: those that write
// a file or play nowhere are for tests, and PulseAudio only where a server is.
void ChooseAudioDrivers() {
  // Whatever the driver: ALSA's default device is PulseAudio's client too.
  const bool pulse = !KeepPulseClientFromWriting();
  if (std::getenv("SDL_AUDIODRIVER") != nullptr) return;
  std::string drivers;
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    const char* name = SDL_GetAudioDriver(i);
    if (name == nullptr || std::strcmp(name, "disk") == 0 || std::strcmp(name, "dummy") == 0)
      continue;
    if (!pulse && std::strcmp(name, "pulseaudio") == 0) continue;
    if (!drivers.empty()) drivers += ',';
    drivers += name;
  }
  if (!drivers.empty()) SDL_SetHint(SDL_HINT_AUDIODRIVER, drivers.c_str());
}

}  // namespace

void QuietHostLibraries() {
  KeepPulseClientFromWriting();
  SDL_LogSetOutputFunction(SilentSdlLog, nullptr);
  // ALSA reports every configuration it tries and fails on a machine without a card.
  using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
  if (auto set = reinterpret_cast<int (*)(AlsaHandler)>(
          LibraryFunction("libasound.so.2", "snd_lib_error_set_handler"))) {
    set(SilentAlsa);
  }
  // Wayland's client library says that XDG_RUNTIME_DIR is missing when SDL looks for a
  // compositor, which is no news to anyone without one.
  using WaylandHandler = void (*)(const char*, va_list);
  if (auto set = reinterpret_cast<void (*)(WaylandHandler)>(
          LibraryFunction("libwayland-client.so.0", "wl_log_set_handler_client"))) {
    set(SilentWayland);
  }
}

SdlAudio::~SdlAudio() {
  Close();
}

bool SdlAudio::Open() {
  if (opened_) return Playing();
  QuietHostLibraries();
  ChooseAudioDrivers();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  started_ = true;
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;  // about 10 ms in the device, on top of the queue
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device really plays.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    Close();
    return false;
  }
  opened_ = true;
  silence_.assign(kSoundQueueTarget, 0);
  SDL_QueueAudio(device_, silence_.data(), static_cast<Uint32>(silence_.size() * sizeof(int16_t)));
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::Close() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  if (started_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    started_ = false;
  }
}

bool SdlAudio::Playing() const {
  // A device that went away stops: SDL marks it so even without its event loop.
  return device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PLAYING;
}

void SdlAudio::Lose() {
  lost_ = true;
  Close();
}

void SdlAudio::DeviceRemoved(SDL_AudioDeviceID device) {
  if (device != 0 && device == device_) Lose();
}

void SdlAudio::Play(const int16_t* samples, size_t count) {
  if (device_ == 0 || count == 0) return;
  if (!Playing()) {
    Lose();
    return;
  }
  const SoundQueuePlan plan =
      planner_.Plan(SDL_GetQueuedAudioSize(device_) / sizeof(int16_t), count);
  if (plan.Silence > 0) {
    SDL_QueueAudio(device_, silence_.data(), static_cast<Uint32>(plan.Silence * sizeof(int16_t)));
  }
  if (plan.Count > 0) {
    SDL_QueueAudio(device_, samples + plan.Skip, static_cast<Uint32>(plan.Count * sizeof(int16_t)));
  }
}

}  // namespace host
