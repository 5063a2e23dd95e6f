#pragma once
// A chip with the register writes the OPL2 tests make over and over: operators, channels,
// keys, and the accumulator's words of the next samples.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/opl2_chip.h"

namespace pc::testing {

// Operator register offsets of a channel's modulator; the carrier is 3 above.
inline constexpr uint8_t kModOffset[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};

struct Op {
  uint8_t r20 = 0x20;  // EG-type 1 (hold at sustain), MULT 1
  uint8_t r40 = 0x00;  // full level
  uint8_t r60 = 0xF0;  // instant attack, no decay
  uint8_t r80 = 0x0F;  // SL 0, fast release
  uint8_t wave = 0;
};

// A modulator that never attacks stays muted at maximum attenuation.
inline constexpr Op kMutedOp{0x00, 0x3F, 0x00, 0x00, 0};

// The next n samples as the die sums them (before the DAC).
inline std::vector<int16_t> Words(Opl2Chip& chip, size_t n) {
  std::vector<int16_t> dac(n), words(n);
  chip.Generate(dac.data(), n, words.data());
  return words;
}

class Opl2Rig {
 public:
  Opl2Rig() { chip.WriteRegister(0x01, 0x20); }

  void SetOp(uint8_t offset, const Op& op) {
    chip.WriteRegister(static_cast<uint8_t>(0x20 + offset), op.r20);
    chip.WriteRegister(static_cast<uint8_t>(0x40 + offset), op.r40);
    chip.WriteRegister(static_cast<uint8_t>(0x60 + offset), op.r60);
    chip.WriteRegister(static_cast<uint8_t>(0x80 + offset), op.r80);
    chip.WriteRegister(static_cast<uint8_t>(0xE0 + offset), op.wave);
  }
  void SetChannel(int ch, const Op& mod, const Op& car, uint8_t c0) {
    SetOp(kModOffset[ch], mod);
    SetOp(static_cast<uint8_t>(kModOffset[ch] + 3), car);
    chip.WriteRegister(static_cast<uint8_t>(0xC0 + ch), c0);
  }
  // The carrier alone: FM connection with a muted modulator.
  void SetCarrierOnly(int ch, const Op& car) { SetChannel(ch, kMutedOp, car, 0x00); }
  static uint8_t B0(int fnum, int block, bool on) {
    return static_cast<uint8_t>((on ? 0x20 : 0) | (block << 2) | (fnum >> 8));
  }
  void Key(int ch, int fnum, int block, bool on) {
    chip.WriteRegister(static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(fnum & 0xFF));
    chip.WriteRegister(static_cast<uint8_t>(0xB0 + ch), B0(fnum, block, on));
  }
  // The accumulator's words: the DAC's rounding is a test of its own.
  std::vector<int16_t> Render(size_t n) { return Words(chip, n); }

  Opl2Chip chip;
};

}  // namespace pc::testing
