#pragma once
// The monitor's settings as the user and a picture ask for them: iCE colours, 8- or 9-dot
// characters, the aspect; each may be left unsaid. A front-end keeps the user's (its
// options and keys) and, while the program views a picture, that picture's own from its
// SAUCE record over them; back in the browser the user's return. The VGA's share goes to
// the machine as its user settings (pc::VgaOverride); the aspect stays with the front-end.
#include <optional>

#include "host/monitor.h"
#include "host/viewing.h"
#include "pc/vga_display.h"

namespace host {

struct MonitorSettings {
  std::optional<bool> Ice;            // true: nothing blinks, bit 7 a bright background
  std::optional<int> CharacterWidth;  // 8 or 9 dots
  std::optional<Aspect> PictureAspect;
  friend bool operator==(const MonitorSettings&, const MonitorSettings&) = default;
};

// `over`'s settings where it has them, `under`'s elsewhere.
MonitorSettings Overlay(const MonitorSettings& under, const MonitorSettings& over);

// What the machine takes of them: iCE is blinking off; unsaid follows the program.
pc::VgaOverride VgaOverrideOf(const MonitorSettings& settings);

class MonitorControl {
 public:
  // `follow_pictures` false: SAUCE records change nothing (--sauce-settings off).
  explicit MonitorControl(MonitorSettings user = {}, bool follow_pictures = true)
      : user_(user), follow_pictures_(follow_pictures) {}

  // The user changes settings (a key): they are the user's from now on, and win over the
  // picture being viewed for the rest of its viewing.
  void ChangeUser(const MonitorSettings& changes);
  // The program opened a picture for viewing: its record's settings (none when it has no
  // valid record) stand over the user's until the viewing ends.
  void ViewingBegins(const std::optional<MonitorSettings>& picture);
  void ViewingEnds() { viewing_ = {}; }
  // Follows what the program views: a picture's record, in its last bytes, for the
  // length of its viewing. True when the settings may have changed.
  bool Follow(ViewingChange change, const ViewingTracker& viewing);

  const MonitorSettings& User() const { return user_; }
  MonitorSettings Effective() const { return Overlay(user_, viewing_); }
  Aspect PictureAspect() const { return Effective().PictureAspect.value_or(Aspect::kSquare); }
  pc::VgaOverride Vga() const { return VgaOverrideOf(Effective()); }

 private:
  MonitorSettings user_, viewing_;
  bool follow_pictures_;
};

}  // namespace host
