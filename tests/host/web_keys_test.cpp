// The page's KeyboardEvent keys to BIOS key words, Ctrl-Break, or keys of the page's own.
#include "web/web_keys.h"

#include <gtest/gtest.h>

#include <string_view>

namespace host {
namespace {

using Kind = KeyAction::Kind;

TEST(WebKeys, KeyNamesCharactersAndModifiers) {
  constexpr KeyAction kNone{};
  const struct {
    std::string_view Key;
    int Modifiers;
    KeyAction Action;
  } cases[] = {
      {"Escape", 0, {Kind::kKey, {0x011B}}},
      {"Enter", 0, {Kind::kKey, {0x1C0D}}},
      {"Backspace", 0, {Kind::kKey, {0x0E08}}},
      {"Tab", 0, {Kind::kKey, {0x0F09}}},
      {"Tab", kWebShift, {Kind::kKey, {0x0F00}}},
      {"ArrowDown", 0, {Kind::kKey, {0x5000}}},
      {"ArrowDown", kWebCtrl, {Kind::kKey, {0x5000}}},  // modifiers leave named keys alone
      {"PageUp", 0, {Kind::kKey, {0x4900}}},
      {"End", 0, {Kind::kKey, {0x4F00}}},
      {"Delete", 0, {Kind::kKey, {0x5300}}},
      {"F1", 0, {Kind::kKey, {0x3B00}}},
      // F2-F12 are the front-end's own keys, as in the window and the terminal.
      {"F2", 0, {Kind::kFrontend, {}, FrontendAction::kScreenshot}},
      {"F2", kWebShift, {Kind::kFrontend, {}, FrontendAction::kRecord}},
      {"F2", kWebCtrl, {Kind::kFrontend, {}, FrontendAction::kScreenshot}},
      {"F10", 0, {Kind::kFrontend, {}, FrontendAction::kMute}},
      {"F12", 0, {Kind::kFrontend, {}, FrontendAction::kVolumeUp}},
      {"F0", 0, kNone},
      {"F", kWebShift, {Kind::kKey, {0x2146}}},  // a letter, not a function key
      {"a", 0, {Kind::kKey, {0x1E61}}},
      {"A", kWebShift, {Kind::kKey, {0x1E41}}},
      {" ", 0, {Kind::kKey, {0x3920}}},
      {"\u00e9", 0, {Kind::kKey, {0x0082}}},                             // é: its CP437 byte
      {"\u20ac", 0, kNone},                                              // € has no CP437 byte
      {"@", kWebCtrl | kWebAlt | kWebAltGraph, {Kind::kKey, {0x0340}}},  // AltGr types it
      {"a", kWebCtrl, kNone},                                            // the browser's shortcuts
      {"a", kWebAlt, kNone},
      {"a", kWebMeta, kNone},
      {"c", kWebCtrl, {Kind::kKey, kCtrlBreakKey}},
      {"C", kWebCtrl | kWebShift, {Kind::kKey, kCtrlBreakKey}},
      {"Pause", kWebCtrl, {Kind::kKey, kCtrlBreakKey}},
      {"Cancel", kWebCtrl, {Kind::kKey, kCtrlBreakKey}},
      {"Enter", kWebAlt, {Kind::kFrontend, {}, FrontendAction::kFullScreen}},
      // Names of keys that type nothing here, and what is not one character.
      {"Dead", 0, kNone},
      {"Shift", kWebShift, kNone},
      {"Unidentified", 0, kNone},
      {"ab", 0, kNone},
      {"", 0, kNone},
      {"\xC3", 0, kNone},  // half a character
      {"\x7F", 0, kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ActionForWebKey(c.Key, c.Modifiers), c.Action) << c.Key << " " << c.Modifiers;
  }
}

}  // namespace
}  // namespace host
