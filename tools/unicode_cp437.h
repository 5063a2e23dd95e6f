#pragma once
// The CP437 byte that shows a Unicode character, for the tools that write pictures and
// the background image from readable text.
#include <cstdint>
#include <optional>

namespace tools {

// Unicode forms of CP437 01h-1Fh (the glyphs the VGA shows for them), then 7Fh-FFh.
inline constexpr char32_t kLowGlyphs[] = U"☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
inline constexpr char32_t kHighGlyphs[] =
    U"⌂"
    U"ÇüéâäàåçêëèïîìÄÅ"
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩"
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(sizeof kLowGlyphs / sizeof(char32_t) == 31 + 1);
static_assert(sizeof kHighGlyphs / sizeof(char32_t) == 129 + 1);

inline std::optional<uint8_t> UnicodeToCp437(char32_t u) {
  if (u >= 0x20 && u <= 0x7E) return static_cast<uint8_t>(u);
  for (int i = 0; i < 31; ++i) {
    if (kLowGlyphs[i] == u) return static_cast<uint8_t>(i + 1);
  }
  for (int i = 0; i < 129; ++i) {
    if (kHighGlyphs[i] == u) return static_cast<uint8_t>(0x7F + i);
  }
  return std::nullopt;
}

}  // namespace tools
