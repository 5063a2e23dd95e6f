#pragma once
// The virtual X server's keyboard as the window tests need it.
#include <initializer_list>
#include <string>

namespace host::xvfb {

// Puts `keysyms` on spare keycodes of the keyboard of X display `display` (whose key is
// in the file `authority`), there for as
// long as the server runs. xdotool then types them as keys it finds; a character it has
// to map a keycode for, and map back once typed, reaches a loaded client after the
// mapping is gone, as no key at all. False when there were not enough spare keycodes.
bool KeepKeysyms(const std::string& display, const std::string& authority,
                 std::initializer_list<unsigned long> keysyms);

}  // namespace host::xvfb
