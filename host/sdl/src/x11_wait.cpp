#include "sdl/x11_wait.h"

#include <poll.h>

#include <cerrno>
#include <ctime>

#include "xlib.h"

namespace host {

void X11Wait::Attach(SDL_Window* window) {
  Detach();
  Display* display = X11DisplayOf(window);
  const auto connection = Xlib<int(Display*)>("XConnectionNumber");
  const auto queued = Xlib<int(Display*, int)>("XEventsQueued");
  if (display == nullptr || connection == nullptr || queued == nullptr) return;
  const int fd = connection(display);
  if (fd < 0) return;
  display_ = display;
  fd_ = fd;
  queued_ = reinterpret_cast<int (*)(void*, int)>(queued);
}

bool X11Wait::WaitForInput(pc::TimeNs ns) {
  if (!Usable()) return false;
  // Reading the connection is a system call even when nothing came, so it is read only
  // when something else may have: then events can wait in Xlib's queue or in XCB's
  // under it (a reply read along with them) and not on the socket.
  if (queued_(display_, read_ ? QueuedAlready : QueuedAfterFlush) > 0) {
    read_ = false;
    return true;
  }
  read_ = true;
  if (ns <= 0) return false;
  const timespec timeout{.tv_sec = static_cast<time_t>(ns / 1'000'000'000),
                         .tv_nsec = static_cast<long>(ns % 1'000'000'000)};
  pollfd connection{.fd = fd_, .events = POLLIN, .revents = 0};
  const int ready = ppoll(&connection, 1, &timeout, nullptr);
  if (ready == 0) return false;
  // A broken connection would wake every wait at once: SDL's own waits take over, and
  // report it.
  if ((ready > 0 && (connection.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) ||
      (ready < 0 && errno != EINTR)) {
    Detach();
  }
  read_ = false;
  // A signal may have queued SDL's quit event.
  return true;
}

}  // namespace host
