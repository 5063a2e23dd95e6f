#pragma once
// Where a live front-end's recording goes (Shift+F2): the frames as they begin and the
// sound as the user hears it, after mute and volume. The window and the terminal hand
// them to an encoder beside the machine; the page's browser records its own canvas and
// sound, and takes only the key.
#include <cstddef>
#include <cstdint>

#include "host/monitor.h"
#include "pc/vga_display.h"

namespace host {

class RecordingSink {
 public:
  virtual ~RecordingSink() = default;
  // Starts a recording of what `shown` shows from now on at `aspect`, with sound or
  // without, or stops the one going. Whether one is going afterwards.
  virtual bool Toggle(const pc::DisplayState& shown, Aspect aspect, bool sound) = 0;
  // Whether one is going: a recording the encoder could not keep up with stops by itself.
  virtual bool Recording() const = 0;
  virtual void Frame(int64_t /*frame*/, const pc::DisplayState& /*display*/, Aspect /*aspect*/) {}
  virtual void Samples(const int16_t* /*samples*/, size_t /*count*/) {}
};

}  // namespace host
