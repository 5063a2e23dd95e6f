// Apart from the rest of the window: Xlib's header defines names (Status, Display...)
// as macros.
#include "x11_probe.h"

#include <cstring>

#include "xlib.h"

namespace host {

namespace {

// Whether an X server offers an extension.
bool X11HasExtension(Display* display, const char* name) {
  const auto query = Xlib<int(Display*, const char*, int*, int*, int*)>("XQueryExtension");
  int opcode = 0, event = 0, error = 0;
  return query != nullptr && query(display, name, &opcode, &event, &error) != 0;
}

}  // namespace

bool GpuRendererAvailable(SDL_Window* window) {
  bool accelerated = false;
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info{};
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && (info.flags & SDL_RENDERER_ACCELERATED) &&
        info.name != nullptr && std::strcmp(info.name, "software") != 0) {
      accelerated = true;
    }
  }
  if (!accelerated) return false;
  if (Display* display = X11DisplayOf(window)) {
    return X11HasExtension(display, "DRI3") || X11HasExtension(display, "DRI2");
  }
  return true;
}

bool BareX11Server(SDL_Window* window) {
  Display* display = X11DisplayOf(window);
  if (display == nullptr) return false;
  const auto intern = Xlib<Atom(Display*, const char*, Bool)>("XInternAtom");
  const auto get = Xlib<int(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                            unsigned long*, unsigned long*, unsigned char**)>("XGetWindowProperty");
  const auto release = Xlib<int(void*)>("XFree");
  if (intern == nullptr || get == nullptr || release == nullptr) return false;
  // A window manager that follows the EWMH names its window on the root window.
  const Atom check = intern(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return true;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = get(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                         &format, &count, &after, &data);
  if (data != nullptr) release(data);
  return status == Success && count == 0;
}

}  // namespace host
