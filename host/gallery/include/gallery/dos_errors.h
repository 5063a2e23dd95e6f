#pragma once
// DOS's error codes in words, for the gallery's entries.
#include <cstdint>
#include <string>

namespace host::gallery {

// "DOS error 5 (access denied)"; the number alone for a code without a name here.
std::string DosError(uint16_t code);

}  // namespace host::gallery
