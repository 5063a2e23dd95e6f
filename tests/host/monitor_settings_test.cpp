// The monitor's settings: what a SAUCE record asks for, and how the user's settings and
// a viewed picture's combine.
#include "host/monitor_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/sauce_record.h"
#include "host/sauce_settings.h"

namespace host {
namespace {

// A SAUCE record of an ANSI picture with the given flags.
std::vector<uint8_t> Record(uint8_t flags, uint8_t data_type = 1, uint8_t file_type = 1) {
  std::vector<uint8_t> r(vuriduz::kSauceRecordSize, ' ');
  std::memcpy(r.data(), "SAUCE00", 7);
  r[94] = data_type;
  r[95] = file_type;
  r[105] = flags;
  return r;
}

constexpr std::optional<MonitorSettings> kNone = std::nullopt;

TEST(SauceSettings, FlagsOfTheRecord) {
  using A = Aspect;
  struct Case {
    const char* Name;
    std::vector<uint8_t> Tail;
    std::optional<MonitorSettings> Expected;
  };
  auto with = [](std::vector<uint8_t> r, size_t at, uint8_t v) {
    r[at] = v;
    return r;
  };
  std::vector<uint8_t> after_text(300, 'x');
  const std::vector<uint8_t> ice = Record(0x01);
  after_text.insert(after_text.end(), ice.begin(), ice.end());
  std::vector<uint8_t> before_text = Record(0x01);
  before_text.resize(300, 'x');
  const std::vector<uint8_t> cut(ice.begin() + 1, ice.end());

  const std::vector<Case> cases = {
      {"no flags", Record(0x00), MonitorSettings{}},
      {"iCE", Record(0x01), MonitorSettings{.Ice = true}},
      {"8 dots", Record(0x02), MonitorSettings{.CharacterWidth = 8}},
      {"9 dots", Record(0x04), MonitorSettings{.CharacterWidth = 9}},
      {"legacy aspect", Record(0x08), MonitorSettings{.PictureAspect = A::kFourThree}},
      {"square pixels", Record(0x10), MonitorSettings{.PictureAspect = A::kSquare}},
      {"all three", Record(0x0B), MonitorSettings{true, 8, A::kFourThree}},
      {"bits 5-7 mean nothing", Record(0xE5), MonitorSettings{true, 9, std::nullopt}},
      {"reserved spacing", Record(0x07), kNone},
      {"reserved aspect", Record(0x19), kNone},
      {"binary text", Record(0x01, 5, 1), kNone},
      {"character data, ASCII", Record(0x01, 1, 0), kNone},
      {"character data, ANSiMation", Record(0x01, 1, 2), kNone},
      {"no SAUCE id", with(Record(0x01), 4, 'F'), kNone},
      {"lower-case id", with(Record(0x01), 0, 's'), kNone},
      {"127 bytes", cut, kNone},
      {"nothing", {}, kNone},
      {"at the end of a file", after_text, MonitorSettings{.Ice = true}},
      {"not at the end", before_text, kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(SauceSettingsOf(c.Tail), c.Expected) << c.Name;
}

TEST(MonitorControl, PicturesStandOverTheUserForTheirViewing) {
  const MonitorSettings user{.CharacterWidth = 9, .PictureAspect = Aspect::kSquare};
  MonitorControl monitor(user);
  EXPECT_EQ(monitor.Effective(), user);

  monitor.ViewingBegins(MonitorSettings{.Ice = true, .CharacterWidth = 8});
  EXPECT_EQ(monitor.Effective(), (MonitorSettings{true, 8, Aspect::kSquare}));
  EXPECT_EQ(monitor.Vga(), (pc::VgaOverride{.BlinkEnabled = false, .CharacterWidth = 8}));
  monitor.ViewingEnds();
  EXPECT_EQ(monitor.Effective(), user);

  // A picture without a valid record changes nothing.
  monitor.ViewingBegins(kNone);
  EXPECT_EQ(monitor.Effective(), user);

  // A key during a viewing wins over the picture for the rest of it, and stays the user's.
  monitor.ViewingBegins(MonitorSettings{.Ice = true, .PictureAspect = Aspect::kFourThree});
  monitor.ChangeUser({.PictureAspect = Aspect::kStretch});
  EXPECT_EQ(monitor.Effective(), (MonitorSettings{true, 9, Aspect::kStretch}));
  EXPECT_EQ(monitor.PictureAspect(), Aspect::kStretch);
  monitor.ViewingEnds();
  EXPECT_EQ(monitor.Effective(), (MonitorSettings{std::nullopt, 9, Aspect::kStretch}));

  MonitorControl ignoring(user, false);
  ignoring.ViewingBegins(MonitorSettings{.Ice = true, .CharacterWidth = 8});
  EXPECT_EQ(ignoring.Effective(), user);
}

TEST(MonitorControl, TheMachineGetsBlinkAndWidth) {
  struct Case {
    MonitorSettings Settings;
    pc::VgaOverride Vga;
  };
  for (const Case& c :
       {Case{{}, {}}, Case{{.Ice = true}, {.BlinkEnabled = false}},
        Case{{.Ice = false}, {.BlinkEnabled = true}},
        Case{{.CharacterWidth = 8, .PictureAspect = Aspect::kFourThree}, {.CharacterWidth = 8}}}) {
    EXPECT_EQ(VgaOverrideOf(c.Settings), c.Vga);
  }
  EXPECT_EQ(MonitorControl().PictureAspect(), Aspect::kSquare);
}

}  // namespace
}  // namespace host
