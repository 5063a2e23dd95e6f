#include "host/sauce_settings.h"

#include "base/sauce_record.h"

namespace host {

std::optional<MonitorSettings> SauceSettingsOf(std::span<const uint8_t> tail) {
  const std::optional<vuriduz::SauceRecord> record = vuriduz::SauceRecord::Of(tail);
  if (!record) return std::nullopt;
  const std::optional<vuriduz::PictureFlags> flags = record->AnsiPictureFlags();
  if (!flags) return std::nullopt;
  MonitorSettings settings;
  if (flags->NonBlink) settings.Ice = true;
  switch (flags->Spacing) {
    case vuriduz::LetterSpacing::kEightDots:
      settings.CharacterWidth = 8;
      break;
    case vuriduz::LetterSpacing::kNineDots:
      settings.CharacterWidth = 9;
      break;
    case vuriduz::LetterSpacing::kUnsaid:
      break;
  }
  switch (flags->Aspect) {
    case vuriduz::SauceAspect::kLegacy:
      settings.PictureAspect = Aspect::kFourThree;
      break;
    case vuriduz::SauceAspect::kSquare:
      settings.PictureAspect = Aspect::kSquare;
      break;
    case vuriduz::SauceAspect::kUnsaid:
      break;
  }
  return settings;
}

}  // namespace host
