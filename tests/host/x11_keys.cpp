#include "tests/host/x11_keys.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace host::xvfb {

bool KeepKeysyms(const std::string& name, const std::string& authority,
                 std::initializer_list<unsigned long> keysyms) {
  // Xlib takes the key's file from the environment only.
  const char* before = std::getenv("XAUTHORITY");
  const std::string saved = before != nullptr ? before : "";
  setenv("XAUTHORITY", authority.c_str(), 1);
  Display* display = XOpenDisplay(name.c_str());
  if (before != nullptr) {
    setenv("XAUTHORITY", saved.c_str(), 1);
  } else {
    unsetenv("XAUTHORITY");
  }
  if (display == nullptr) return false;
  int first = 0, last = 0, per = 0;
  XDisplayKeycodes(display, &first, &last);
  KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &per);
  auto wanted = keysyms.begin();
  // From the top down, each keycode with no symbol takes the next one wanted.
  for (int code = last; code >= first && wanted != keysyms.end() && map != nullptr; --code) {
    const KeySym* syms = map + static_cast<size_t>(code - first) * per;
    if (std::any_of(syms, syms + per, [](KeySym k) { return k != NoSymbol; })) continue;
    // The symbol without and with Shift, as xdotool maps one.
    KeySym syms_of_code[2] = {*wanted, *wanted};
    ++wanted;
    XChangeKeyboardMapping(display, code, 2, syms_of_code, 1);
  }
  if (map != nullptr) XFree(map);
  XSync(display, False);
  XCloseDisplay(display);
  return wanted == keysyms.end();
}

}  // namespace host::xvfb
