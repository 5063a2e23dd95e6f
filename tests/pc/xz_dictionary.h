#pragma once
// A fixture for packs whose decompressor would ask for more memory than any art needs.
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc::test {

// An xz stream (a Kind::TarXz) whose first block declares a dictionary of `bits` (LZMA2's
// property: 37 is 768 MiB), its header's checksum made good: what a decoder would allocate,
// whatever the data needs.
inline std::string WithXzDictionary(std::string xz, uint8_t bits) {
  const auto crc32 = [](const std::string& s, size_t at, size_t n) {
    uint32_t crc = 0xffffffff;
    for (size_t i = at; i < at + n; ++i) {
      crc ^= static_cast<uint8_t>(s[i]);
      for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
    return ~crc;
  };
  const size_t header = (static_cast<uint8_t>(xz.at(12)) + size_t{1}) * 4;
  const uint8_t flags = static_cast<uint8_t>(xz.at(13));
  size_t at = 14;
  for (const uint8_t present : {uint8_t{0x40}, uint8_t{0x80}}) {
    if ((flags & present) == 0) continue;
    while (static_cast<uint8_t>(xz.at(at++)) & 0x80) {
    }
  }
  if (xz.at(at) != 0x21) return xz;         // no LZMA2 filter first: left as it is
  xz.at(at + 2) = static_cast<char>(bits);  // its id, its properties' size, the property
  const uint32_t crc = crc32(xz, 12, header - 4);
  for (int i = 0; i < 4; ++i) xz.at(12 + header - 4 + i) = static_cast<char>(crc >> (8 * i));
  return xz;
}

}  // namespace pc::test
