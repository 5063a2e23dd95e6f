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

bool MonitorControl::Follow(ViewingChange change, const ViewingTracker& viewing) {
  switch (change) {
    case ViewingChange::kPictureBegins:
      ViewingBegins(follow_pictures_ ? SauceSettingsOf(viewing.Viewed()->Tail) : std::nullopt);
      return true;
    case ViewingChange::kPictureEnds:
      ViewingEnds();
      return true;
    case ViewingChange::kPictureClosed:
    case ViewingChange::kDirectory:
    case ViewingChange::kListed:
      break;
  }
  return false;
}

}  // namespace host
