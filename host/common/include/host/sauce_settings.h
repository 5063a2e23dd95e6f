#pragma once
// The monitor settings a picture's SAUCE record asks for. The record is the last 128
// bytes of the file: "SAUCE" at offset 0, the data type at 94 and the file type at 95
// (1 and 1, an ANSI picture, for these flags to mean anything), and the flags at 105:
//   bit 0      non-blink: iCE colours
//   bits 1-2   letter spacing: 01 8 dots, 10 9 dots, 00 unsaid
//   bits 3-4   aspect: 01 the legacy 4:3 stretch, 10 square pixels, 00 unsaid
// A reserved 11 in either pair makes the record one to ignore altogether, as a wrong type
// or a missing record does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "host/monitor_settings.h"

namespace host {

inline constexpr size_t kSauceRecordSize = 128;

// The settings of the record in the last 128 bytes of `tail` (a whole file will do);
// none for fewer bytes or no valid record.
std::optional<MonitorSettings> SauceSettingsOf(std::span<const uint8_t> tail);

}  // namespace host
