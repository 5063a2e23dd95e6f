#pragma once
// The monitor settings a picture's SAUCE record asks for (base/sauce_record.h reads it):
// iCE colours for the non-blink flag, the letter spacing as 8 or 9 dots, the legacy aspect
// as the 4:3 tube. A record to ignore (no id, another kind of file, a reserved pair) asks
// for nothing.
#include <cstdint>
#include <optional>
#include <span>

#include "host/monitor_settings.h"

namespace host {

// The settings of the record in the last 128 bytes of `tail` (a whole file will do);
// none for fewer bytes or no valid record.
std::optional<MonitorSettings> SauceSettingsOf(std::span<const uint8_t> tail);

}  // namespace host
