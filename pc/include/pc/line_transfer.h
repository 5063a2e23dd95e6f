#pragma once
// The line the viewed text file comes over: what a front-end sets and shows of it.
#include <cstdint>

#include "pc/clock.h"

namespace pc {

// The fastest line there is: 100 Mbaud, ten million bytes a second.
inline constexpr uint32_t kMaxLineSpeed = 100'000'000;

// The text file the line carries (the last one the program opened), as it stands.
struct LineTransfer {
  bool Open = false;   // the program has it open
  bool Paced = false;  // open, and its bytes still arrive at the line's speed
  TimeNs OpenedAt = 0;
  uint64_t BytesRead = 0;  // by the program, so far
};

}  // namespace pc
