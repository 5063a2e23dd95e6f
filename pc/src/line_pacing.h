#pragma once
// The line the DOS view's text file comes over. At N baud a byte is ten bits on the line
// (eight data bits, a start and a stop bit), so the file's bytes arrive at N / 10 bytes a
// second from its open, and byte k is there once its ten bits are:
//
//   arrival(k) = since + ceil((k - from + 1) * 10 s / baud)
//
// with from = 0 and since = the open until the speed changes. One file is on the line,
// the text file opened last; every other read runs at full speed.
#include <cstdint>
#include <limits>

#include "pc/clock.h"
#include "pc/line_transfer.h"

namespace pc {

class LinePacing {
 public:
  // A change while a paced file loads leaves the bytes that have arrived by `now` as they
  // are and sends the rest at the new speed from `now`: the next byte is there one byte's
  // time at that speed later. A file going at full speed stays so (its bytes are all
  // there); 0 sends the rest of a paced one at full speed.
  void SetSpeed(uint32_t baud, TimeNs now);
  uint32_t Speed() const { return baud_; }

  // `file` was opened at `now`: it is on the line from here, at the line's speed.
  void Opened(const void* file, TimeNs now);
  void Closed(const void* file);
  // The program has taken the next byte of `file`.
  void Took(const void* file) {
    if (Carries(file)) ++transfer_.BytesRead;
  }
  // The rest of the file on the line is there at once; the next file is paced again.
  void Finish() { file_baud_ = 0; }

  // When the next byte of `file` is there, or would be if the file has one: the end of a
  // file is known only when a byte after its last would have arrived. kAtOnce for a
  // file not on the line or not paced.
  TimeNs NextArrival(const void* file) const;
  static constexpr TimeNs kAtOnce = std::numeric_limits<TimeNs>::min();

  LineTransfer Transfer() const;

 private:
  bool Carries(const void* file) const { return transfer_.Open && file == file_; }
  // How many bytes of the schedule have arrived by `now`.
  uint64_t ArrivedBy(TimeNs now) const;

  uint32_t baud_ = 0;
  const void* file_ = nullptr;  // only compared: the handle of the file on the line
  LineTransfer transfer_;
  // The schedule of the file on the line: byte `from_` onwards arrive at `file_baud_`
  // from `since_`; the bytes before from_ are there. 0: every byte is there.
  uint32_t file_baud_ = 0;
  uint64_t from_ = 0;
  TimeNs since_ = 0;
};

}  // namespace pc
