#include "host/line_speed.h"

#include <charconv>
#include <iterator>

#include "pc/line_transfer.h"

namespace host {

bool ParseBaud(std::string_view text, uint32_t& baud, std::string* error) {
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < 1 || value > pc::kMaxLineSpeed) {
    if (error) {
      *error = "--baud wants a whole number from 1 to " + std::to_string(pc::kMaxLineSpeed) +
               ", not " + std::string(text);
    }
    return false;
  }
  baud = static_cast<uint32_t>(value);
  return true;
}

uint32_t SlowerLineSpeed(uint32_t baud) {
  if (baud == 0) return std::end(kLineSpeedSteps)[-1];
  uint32_t slower = baud;  // nothing below it: it stays
  for (const uint32_t step : kLineSpeedSteps) {
    if (step < baud) slower = step;
  }
  return slower;
}

uint32_t FasterLineSpeed(uint32_t baud) {
  if (baud == 0) return 0;
  for (const uint32_t step : kLineSpeedSteps) {
    if (step > baud) return step;
  }
  return 0;
}

std::string LineSpeedText(uint32_t baud) {
  return baud == 0 ? std::string() : std::to_string(baud) + " baud";
}

}  // namespace host
