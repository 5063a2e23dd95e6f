#include "host/monitor_settings.h"

#include "host/sauce_settings.h"

namespace host {

MonitorSettings Overlay(const MonitorSettings& under, const MonitorSettings& over) {
  return {.Ice = over.Ice ? over.Ice : under.Ice,
          .CharacterWidth = over.CharacterWidth ? over.CharacterWidth : under.CharacterWidth,
          .PictureAspect = over.PictureAspect ? over.PictureAspect : under.PictureAspect};
}

pc::VgaOverride VgaOverrideOf(const MonitorSettings& settings) {
  pc::VgaOverride vga;
  if (settings.Ice) vga.BlinkEnabled = !*settings.Ice;
  vga.CharacterWidth = settings.CharacterWidth;
  return vga;
}

void MonitorControl::ChangeUser(const MonitorSettings& changes) {
  user_ = Overlay(user_, changes);
  if (changes.Ice) viewing_.Ice.reset();
  if (changes.CharacterWidth) viewing_.CharacterWidth.reset();
  if (changes.PictureAspect) viewing_.PictureAspect.reset();
}

void MonitorControl::ViewingBegins(const std::optional<MonitorSettings>& picture) {
  viewing_ = follow_pictures_ && picture ? *picture : MonitorSettings{};
}

void MonitorControl::PlaceChanged(bool in_directory, std::span<const uint8_t> picture_tail) {
  if (in_directory) {
    ViewingEnds();
  } else {
    ViewingBegins(follow_pictures_ ? SauceSettingsOf(picture_tail) : std::nullopt);
  }
}

}  // namespace host
