#include "web/web_keys.h"

#include <optional>

#include "host/frontend_keys.h"
#include "host/utf8.h"
#include "pc/keyboard.h"

namespace host {

namespace {

constexpr KeyAction Key(uint16_t word) {
  return {KeyAction::Kind::kKey, {word}};
}

// The names of the keys that type no character: the cursor block (the keypad's keys
// too, which the browser names so while NumLock is off).
constexpr struct {
  std::string_view Name;
  uint8_t Scan;
} kExtendedKeys[] = {
    {"Home", pc::scan::kHome},        {"ArrowUp", pc::scan::kUp},
    {"PageUp", pc::scan::kPageUp},    {"ArrowLeft", pc::scan::kLeft},
    {"ArrowRight", pc::scan::kRight}, {"End", pc::scan::kEnd},
    {"ArrowDown", pc::scan::kDown},   {"PageDown", pc::scan::kPageDown},
    {"Insert", pc::scan::kInsert},    {"Delete", pc::scan::kDelete},
};

// The names of the keys that type a control character.
constexpr struct {
  std::string_view Name;
  char Character;
} kControlKeys[] = {{"Escape", '\x1b'}, {"Enter", '\r'}, {"Backspace", '\b'}, {"Tab", '\t'}};

// F1 to F12; 0 for any other name.
int FunctionKeyNumber(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F' || key[1] < '1' || key[1] > '9') return 0;
  if (key.size() == 2) return key[1] - '0';
  return key == "F10" ? 10 : key == "F11" ? 11 : key == "F12" ? 12 : 0;
}

}  // namespace

KeyAction ActionForWebKey(std::string_view key, int modifiers) {
  if (modifiers & kWebAltGraph) modifiers &= ~(kWebCtrl | kWebAlt);
  const bool ctrl = modifiers & kWebCtrl;
  const bool alt = modifiers & kWebAlt;
  if (ctrl && (key == "c" || key == "C" || key == "Pause" || key == "Cancel")) {
    return {KeyAction::Kind::kKey, kCtrlBreakKey};
  }
  std::optional<HostKey> host_key;
  const int function_key = FunctionKeyNumber(key);
  if (alt && key == "Enter") host_key = HostKey::kAltEnter;
  if (function_key != 0) host_key = FunctionKey(function_key);
  if (function_key == 2 && (modifiers & kWebShift)) host_key = HostKey::kShiftF2;
  if (host_key) {
    if (const auto action = FrontendActionFor(*host_key)) {
      return {KeyAction::Kind::kFrontend, {}, *action};
    }
  }
  // F1-F10 have BIOS words; F11 and F12 are the enhanced keyboard's, which our BIOS lacks.
  if (function_key >= 1 && function_key <= 10) {
    return Key(pc::KeyWordForScan(static_cast<uint8_t>(pc::scan::kF1 + function_key - 1)));
  }
  for (const auto& named : kExtendedKeys) {
    if (key == named.Name) return Key(pc::KeyWordForScan(named.Scan));
  }
  if (key == "Tab" && (modifiers & kWebShift)) return Key(pc::KeyWordForScan(pc::scan::kTab));
  for (const auto& named : kControlKeys) {
    if (key == named.Name) return Key(pc::KeyWordForCharacter(named.Character));
  }
  // A key that types: exactly one character. With Ctrl, Alt or Meta held it is the
  // browser's or the desktop's shortcut.
  if (ctrl || alt || (modifiers & kWebMeta)) return {};
  const Utf8Char u = DecodeUtf8(key);
  if (u.What != Utf8Char::Status::kOk || u.Length != key.size()) return {};
  if (const auto typed = KeyForText(u.Character)) return {KeyAction::Kind::kKey, *typed};
  return {};
}

}  // namespace host
