#include "host/sauce_settings.h"

#include <cstring>

namespace host {

namespace {

constexpr size_t kDataType = 94, kFileType = 95, kFlags = 105;
constexpr uint8_t kCharacterData = 1, kAnsiFile = 1;
constexpr uint8_t kNonBlink = 0x01;

}  // namespace

std::optional<MonitorSettings> SauceSettingsOf(std::span<const uint8_t> tail) {
  if (tail.size() < kSauceRecordSize) return std::nullopt;
  const std::span<const uint8_t> record = tail.last(kSauceRecordSize);
  if (std::memcmp(record.data(), "SAUCE", 5) != 0) return std::nullopt;
  if (record[kDataType] != kCharacterData || record[kFileType] != kAnsiFile) return std::nullopt;
  const uint8_t flags = record[kFlags];
  const int spacing = flags >> 1 & 3, aspect = flags >> 3 & 3;
  if (spacing == 3 || aspect == 3) return std::nullopt;
  MonitorSettings settings;
  if (flags & kNonBlink) settings.Ice = true;
  if (spacing != 0) settings.CharacterWidth = spacing == 1 ? 8 : 9;
  if (aspect != 0) settings.PictureAspect = aspect == 1 ? Aspect::kFourThree : Aspect::kSquare;
  return settings;
}

}  // namespace host
