// SDL key-downs and typed text to BIOS key words.
#if VURIDUZ_HAVE_SDL
#include "sdl/sdl_keys.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace host {
namespace {

using Kind = SdlKeyAction::Kind;

constexpr SdlKeyAction Frontend(FrontendAction action) {
  return {Kind::kFrontend, {}, action};
}

TEST(SdlKeys, KeyDowns) {
  const struct {
    SDL_Keycode key;
    uint16_t modifiers;
    SdlKeyAction action;
  } cases[] = {
      {SDLK_ESCAPE, KMOD_NONE, {Kind::kKey, {0x011B}}},
      {SDLK_RETURN, KMOD_NONE, {Kind::kKey, {0x1C0D}}},
      {SDLK_KP_ENTER, KMOD_NUM, {Kind::kKey, {0x1C0D}}},
      {SDLK_BACKSPACE, KMOD_NONE, {Kind::kKey, {0x0E08}}},
      {SDLK_TAB, KMOD_NONE, {Kind::kKey, {0x0F09}}},
      {SDLK_TAB, KMOD_LSHIFT, {Kind::kKey, {0x0F00}}},
      {SDLK_HOME, KMOD_NONE, {Kind::kKey, {0x4700}}},
      {SDLK_UP, KMOD_NUM, {Kind::kKey, {0x4800}}},  // the cursor block ignores NumLock
      {SDLK_PAGEUP, KMOD_NONE, {Kind::kKey, {0x4900}}},
      {SDLK_LEFT, KMOD_NONE, {Kind::kKey, {0x4B00}}},
      {SDLK_RIGHT, KMOD_NONE, {Kind::kKey, {0x4D00}}},
      {SDLK_END, KMOD_NONE, {Kind::kKey, {0x4F00}}},
      {SDLK_DOWN, KMOD_NONE, {Kind::kKey, {0x5000}}},
      {SDLK_PAGEDOWN, KMOD_NONE, {Kind::kKey, {0x5100}}},
      {SDLK_INSERT, KMOD_NONE, {Kind::kKey, {0x5200}}},
      {SDLK_DELETE, KMOD_NONE, {Kind::kKey, {0x5300}}},
      {SDLK_UP, KMOD_LCTRL, {Kind::kKey, {0x4800}}},  // other modifiers are ignored
      // F1 is the program's; F2-F12 are the front-end's (frontend_keys.h).
      {SDLK_F1, KMOD_NONE, {Kind::kKey, {0x3B00}}},
      {SDLK_F1, KMOD_LSHIFT, {Kind::kKey, {0x3B00}}},
      {SDLK_F2, KMOD_NONE, Frontend(FrontendAction::kScreenshot)},
      {SDLK_F2, KMOD_LSHIFT, Frontend(FrontendAction::kRecord)},
      {SDLK_F2, KMOD_RSHIFT, Frontend(FrontendAction::kRecord)},
      {SDLK_F3, KMOD_LSHIFT, Frontend(FrontendAction::kIceColours)},
      {SDLK_F5, KMOD_NONE, Frontend(FrontendAction::kAspect)},
      {SDLK_F9, KMOD_NONE, Frontend(FrontendAction::kFinishPicture)},
      {SDLK_F10, KMOD_NONE, Frontend(FrontendAction::kMute)},
      {SDLK_F11, KMOD_NONE, Frontend(FrontendAction::kVolumeDown)},
      {SDLK_F12, KMOD_LCTRL, Frontend(FrontendAction::kVolumeUp)},
      // The keypad with NumLock off is the cursor block; with it on, it types digits
      // (as text, so the key-down itself is nothing).
      {SDLK_KP_7, KMOD_NONE, {Kind::kKey, {0x4700}}},
      {SDLK_KP_8, KMOD_NONE, {Kind::kKey, {0x4800}}},
      {SDLK_KP_9, KMOD_NONE, {Kind::kKey, {0x4900}}},
      {SDLK_KP_4, KMOD_NONE, {Kind::kKey, {0x4B00}}},
      {SDLK_KP_6, KMOD_NONE, {Kind::kKey, {0x4D00}}},
      {SDLK_KP_1, KMOD_NONE, {Kind::kKey, {0x4F00}}},
      {SDLK_KP_2, KMOD_NONE, {Kind::kKey, {0x5000}}},
      {SDLK_KP_3, KMOD_NONE, {Kind::kKey, {0x5100}}},
      {SDLK_KP_0, KMOD_NONE, {Kind::kKey, {0x5200}}},
      {SDLK_KP_PERIOD, KMOD_NONE, {Kind::kKey, {0x5300}}},
      {SDLK_KP_5, KMOD_NONE, {}},
      {SDLK_KP_8, KMOD_NUM, {}},
      // Printable keys arrive as text.
      {SDLK_a, KMOD_NONE, {}},
      {SDLK_SPACE, KMOD_NONE, {}},
      {SDLK_c, KMOD_LCTRL, {Kind::kKey, kCtrlBreakKey}},
      {SDLK_c, KMOD_RCTRL | KMOD_NUM, {Kind::kKey, kCtrlBreakKey}},
      {SDLK_PAUSE, KMOD_LCTRL, {Kind::kKey, kCtrlBreakKey}},
      {SDLK_PAUSE, KMOD_NONE, {}},
      {SDLK_RETURN, KMOD_LALT, Frontend(FrontendAction::kFullScreen)},
      {SDLK_RETURN, KMOD_RALT, Frontend(FrontendAction::kFullScreen)},
      {SDLK_KP_ENTER, KMOD_LALT, Frontend(FrontendAction::kFullScreen)},
  };
  for (const auto& c : cases) {
    const SdlKeyAction got = ActionForKey(c.key, c.modifiers);
    EXPECT_EQ(got, c.action) << SDL_GetKeyName(c.key) << " mod " << c.modifiers << ": kind "
                             << int(got.What) << " word " << got.Key.Word;
  }
}

TEST(SdlKeys, TypedText) {
  const struct {
    std::string utf8;
    std::vector<uint16_t> words;
  } cases[] = {
      {"a", {0x1E61}},
      {"Z1 ", {0x2C5A, 0x0231, 0x3920}},
      {"~\\", {0x297E, 0x2B5C}},
      {"\xc3\xa9", {0x0082}},                      // é
      {"\xe2\x96\x91", {0x00B0}},                  // light shade
      {"\xe2\x98\xba", {0x0001}},                  // the smiling face is CP437 01h
      {"\xe2\x82\xac", {}},                        // the euro sign has no CP437 byte
      {"\xf0\x9f\x98\x80x", {0x2D78}},             // an emoji types nothing, what follows it does
      {"\x7f\x01", {}},                            // control characters are keys, not text
      {"\xc3", {}},                                // cut short
      {"\xe9t", {0x1474}},                         // a stray Latin-1 byte is skipped
      {"\xc0\xa1", {}},                            // overlong '!'
      {"\xed\xa0\x80", {}},                        // a surrogate
      {"\xce\xb1\xc3\xbc", {0x00E0, 0x0081}},      // α ü
      {"\xe2\x97\x80\xc2\xa5", {0x0011, 0x009D}},  // ◀ is 11h as ◄ is; ¥ is 9Dh
      {"\xe2\x96\x91\xe2\x96", {0x00B0}},          // a character cut short at the end
  };
  for (const auto& c : cases) {
    std::vector<KeyEvent> keys;
    KeysForText(c.utf8.c_str(), keys);
    std::vector<uint16_t> words;
    for (const KeyEvent& key : keys) words.push_back(key.CtrlBreak ? 0xFFFF : key.Word);
    EXPECT_EQ(words, c.words) << c.utf8;
  }
}

// A wheel's notches are whole; a touchpad's come in fractions that add up, and a turn
// the other way starts afresh. Up (positive) is Up, down is Down; nothing else comes of it.
TEST(SdlKeys, WheelNotches) {
  const struct {
    std::vector<float> scrolls;
    std::vector<uint16_t> words;
  } cases[] = {
      {{1, -1, -2}, {0x4800, 0x5000, 0x5000, 0x5000}},
      {{0.4f, 0.4f, 0.4f}, {0x4800}},
      {{-0.5f, -0.25f, -0.25f, -0.5f}, {0x5000}},
      {{0.75f, -0.5f, -0.25f, 0.9f}, {}},
      {{2.5f, 0.5f}, {0x4800, 0x4800, 0x4800}},
      {{1e9f}, std::vector<uint16_t>(16, 0x4800)},  // no more than the buffer can hold
      {{std::numeric_limits<float>::quiet_NaN(), 1}, {0x4800}},
  };
  for (const auto& c : cases) {
    WheelNotches notches;
    std::vector<KeyEvent> keys;
    for (const float y : c.scrolls) {
      SDL_MouseWheelEvent wheel{};
      wheel.type = SDL_MOUSEWHEEL;
      wheel.preciseY = y;
      wheel.y = static_cast<Sint32>(y);
      KeysForWheel(wheel, notches, keys);
    }
    std::vector<uint16_t> words;
    for (const KeyEvent& key : keys) words.push_back(key.Word);
    EXPECT_EQ(words, c.words) << c.scrolls.size() << " scrolls, first " << c.scrolls[0];
  }
}

}  // namespace
}  // namespace host
#endif
