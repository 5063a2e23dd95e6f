#pragma once
// The machine's sound as a front-end gets it: 16-bit mono samples at the OPL2's own rate
// (its 14.318 MHz crystal / 4 / 72), the PC speaker mixed in.
namespace pc {

inline constexpr int kSampleRate = 49'716;

}  // namespace pc
