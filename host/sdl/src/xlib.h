#pragma once
// Xlib reached through the copy SDL has loaded, so nothing more is linked. Include only
// in the files that talk to X: Xlib's header defines names (Status, Display...) as macros.
#include <SDL_syswm.h>
#include <dlfcn.h>

namespace host {

// Xlib's function `name`, or nothing when SDL has not loaded Xlib.
template <typename Function>
Function* Xlib(const char* name) {
  static void* const xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  return xlib != nullptr ? reinterpret_cast<Function*>(dlsym(xlib, name)) : nullptr;
}

// The X display the window is on; none for another video driver.
inline Display* X11DisplayOf(SDL_Window* window) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return nullptr;
  return wm.info.x11.display;
}

}  // namespace host
