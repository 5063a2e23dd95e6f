#pragma once
// The tables tools/build_cp437.cpp generates from console-data's CP437 map.
#include <cstddef>
#include <cstdint>

namespace host {

// The character each byte shows as.
extern const char32_t kCp437Unicode[256];

// Every character that types a CP437 byte, in code point order.
struct Cp437Character {
  char32_t Unicode;
  uint8_t Byte;
};
extern const Cp437Character kCp437Characters[];
extern const size_t kCp437CharacterCount;

}  // namespace host
