#pragma once
// Waiting on the window's X connection itself. SDL's own wait counts in milliseconds, so
// a precise wake needed a second sleep after it, and SDL reads the connection a dozen
// times as each wait begins and ends: twice the wake-ups, and most of a still window's
// CPU, for a wait that mostly ends with nothing arrived.
//
// vuriduz still under Xvfb, % of a core (utime+stime, median of 3 runs of 30 s on an
// idle 15-core VM), before this wait, the in-place frame check and the row redraws, and
// after: browser with the music 2.67 -> 2.00, without sound 1.50 -> 0.70; a picture
// with a blinking cell with the music 2.80 -> 1.87, without 1.77 -> 0.77. What is left
// is mostly wakes (70 frames and 18.2 ticks a second: a bare 88 Hz ppoll loop takes
// 0.4 % here), and with the music the chip (~0.65 %) and SDL's audio thread (0.4 %).
#include <SDL.h>

#include "pc/clock.h"

namespace host {

class X11Wait {
 public:
  // The connection of the window's display; none (Usable() false) for another driver.
  void Attach(SDL_Window* window);
  void Detach() { *this = X11Wait(); }
  bool Usable() const { return fd_ >= 0; }

  // SDL has used the connection since the last wait: it may have read events from it,
  // or left requests unsent.
  void Touched() { read_ = false; }
  // Waits up to `ns` for anything from the server or a signal, having sent the server
  // what Xlib holds for it when touched. True when something came (or Xlib already held
  // events that SDL has not taken): the caller reads the queue. At once for `ns` <= 0.
  bool WaitForInput(pc::TimeNs ns);

 private:
  void* display_ = nullptr;
  int fd_ = -1;
  bool read_ = false;  // nothing has used the connection since a wait last read it
  int (*queued_)(void*, int) = nullptr;
};

}  // namespace host
