#include "sdl/sdl_keys.h"

#include <optional>
#include <string_view>

#include "host/utf8.h"
#include "pc/keyboard.h"

namespace host {

namespace {

constexpr SdlKeyAction Key(uint16_t word) {
  return {SdlKeyAction::Kind::kKey, {word}};
}
constexpr SdlKeyAction Extended(uint8_t scan) {
  return Key(pc::KeyWordForScan(scan));
}

// The cursor block, and the keypad keys that are those keys while NumLock is off.
constexpr struct {
  SDL_Keycode Key, Keypad;
  uint8_t Scan;
} kCursorBlock[] = {
    {SDLK_HOME, SDLK_KP_7, pc::scan::kHome},     {SDLK_UP, SDLK_KP_8, pc::scan::kUp},
    {SDLK_PAGEUP, SDLK_KP_9, pc::scan::kPageUp}, {SDLK_LEFT, SDLK_KP_4, pc::scan::kLeft},
    {SDLK_RIGHT, SDLK_KP_6, pc::scan::kRight},   {SDLK_END, SDLK_KP_1, pc::scan::kEnd},
    {SDLK_DOWN, SDLK_KP_2, pc::scan::kDown},     {SDLK_PAGEDOWN, SDLK_KP_3, pc::scan::kPageDown},
    {SDLK_INSERT, SDLK_KP_0, pc::scan::kInsert}, {SDLK_DELETE, SDLK_KP_PERIOD, pc::scan::kDelete},
};

}  // namespace

SdlKeyAction ActionForKey(SDL_Keycode key, uint16_t modifiers) {
  const bool ctrl = modifiers & KMOD_CTRL;
  const bool alt = modifiers & KMOD_ALT;
  const bool shift = modifiers & KMOD_SHIFT;
  if (ctrl && (key == SDLK_c || key == SDLK_PAUSE)) {
    return {SdlKeyAction::Kind::kKey, kCtrlBreakKey};
  }
  std::optional<HostKey> host_key;
  if (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER)) host_key = HostKey::kAltEnter;
  if (key >= SDLK_F1 && key <= SDLK_F12)
    host_key = FunctionKey(static_cast<int>(key - SDLK_F1) + 1);
  if (shift && key == SDLK_F2) host_key = HostKey::kShiftF2;
  if (host_key) {
    if (const auto action = FrontendActionFor(*host_key)) {
      return {SdlKeyAction::Kind::kFrontend, {}, *action};
    }
  }
  // F1-F10 have BIOS words; F11 and F12 are the enhanced keyboard's, which our BIOS lacks.
  if (key >= SDLK_F1 && key <= SDLK_F10) {
    return Extended(static_cast<uint8_t>(pc::scan::kF1 + (key - SDLK_F1)));
  }
  const bool num_lock = modifiers & KMOD_NUM;
  for (const auto& block : kCursorBlock) {
    if (key == block.Key || (!num_lock && key == block.Keypad)) return Extended(block.Scan);
  }
  switch (key) {
    case SDLK_ESCAPE:
      return Key(pc::KeyWordForCharacter('\x1b'));
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key(pc::KeyWordForCharacter('\r'));
    case SDLK_BACKSPACE:
      return Key(pc::KeyWordForCharacter('\b'));
    case SDLK_TAB:
      return shift ? Extended(pc::scan::kTab) : Key(pc::KeyWordForCharacter('\t'));
    default:
      return {};
  }
}

void KeysForText(const char* utf8, std::vector<KeyEvent>& keys) {
  if (utf8 == nullptr) return;
  // Each step takes at least one byte, so this ends.
  for (std::string_view text(utf8); !text.empty();) {
    const Utf8Char u = DecodeUtf8(text);
    text.remove_prefix(u.Length);
    if (u.What != Utf8Char::Status::kOk) continue;
    if (const auto key = KeyForText(u.Character)) keys.push_back(*key);
  }
}

}  // namespace host

namespace host {

void KeysForWheel(const SDL_MouseWheelEvent& wheel, WheelNotches& notches,
                  std::vector<KeyEvent>& keys) {
  // A touchpad's fractions of a notch are in preciseY; a wheel's are whole. A flipped
  // direction is the user's "natural scrolling", kept as it is.
  notches.Scroll(wheel.preciseY, keys);
}

}  // namespace host
