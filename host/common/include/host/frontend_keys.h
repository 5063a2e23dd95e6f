#pragma once
// The keys the live front-ends keep for themselves: one table, read by the window and
// the terminal alike, and by `vuriduz --help`. A key found here is acted on by the
// front-end and never reaches the program.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// What a front-end key does. Every key the front-ends keep is named here.
enum class FrontendAction : uint8_t {
  kScreenshot,
  kRecord,           // start or stop a recording of what is seen and heard
  kIceColours,       // blink bit as bright background
  kLetterWidth,      // 8- or 9-dot letters
  kAspect,           // square pixels, 4:3, stretched
  kLineSpeedSlower,  // the picture arriving at a modem's pace
  kLineSpeedFaster,
  kLineSpeedOff,
  kFinishPicture,  // the picture now arriving, at once
  kMute,
  kVolumeDown,
  kVolumeUp,
  kFullScreen,  // the window only
};

// A key as the front-ends name it before it is a BIOS word: a function key, Alt+Enter or
// Shift+F2.
enum class HostKey : uint8_t {
  kF1 = 1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kAltEnter,
  kShiftF2,
};

// Function key `n` (1-12).
constexpr HostKey FunctionKey(int n) {
  return static_cast<HostKey>(n);
}

struct FrontendKeyBinding {
  HostKey Key;
  FrontendAction Action;
  std::string_view KeyName;
  std::string_view Does;
};

inline constexpr FrontendKeyBinding kFrontendKeys[] = {
    {HostKey::kF2, FrontendAction::kScreenshot, "F2", "screenshot, as a PNG file"},
    {HostKey::kShiftF2, FrontendAction::kRecord, "Shift+F2",
     "record what is seen and heard, as a WebM video; again to stop"},
    {HostKey::kF3, FrontendAction::kIceColours, "F3", "iCE colours on/off"},
    {HostKey::kF4, FrontendAction::kLetterWidth, "F4", "8/9-dot letters"},
    {HostKey::kF5, FrontendAction::kAspect, "F5", "aspect: square, 4:3, stretched, square"},
    {HostKey::kF6, FrontendAction::kLineSpeedSlower, "F6", "line speed slower"},
    {HostKey::kF7, FrontendAction::kLineSpeedFaster, "F7", "line speed faster"},
    {HostKey::kF8, FrontendAction::kLineSpeedOff, "F8", "line speed off"},
    {HostKey::kF9, FrontendAction::kFinishPicture, "F9", "finish the picture now loading"},
    {HostKey::kF10, FrontendAction::kMute, "F10", "sound off/on"},
    {HostKey::kF11, FrontendAction::kVolumeDown, "F11", "volume down"},
    {HostKey::kF12, FrontendAction::kVolumeUp, "F12", "volume up"},
    {HostKey::kAltEnter, FrontendAction::kFullScreen, "Alt+Enter", "full screen (window)"},
};

// The action a key is kept for; none for a key that goes to the program.
constexpr std::optional<FrontendAction> FrontendActionFor(HostKey key) {
  for (const FrontendKeyBinding& binding : kFrontendKeys) {
    if (binding.Key == key) return binding.Action;
  }
  return std::nullopt;
}

// The table as `--help` lists it: one indented line a key.
std::string FrontendKeysHelp();

}  // namespace host
