// The live front-ends' title: what the program shows, and what it cannot show of it,
// from the viewing events of real runs of the program.
#include "host/viewing_title.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "emulated_machine.h"
#include "headless/headless_frontend.h"
#include "pc/keyboard.h"
#include "shell/program.h"
#include "tests/pc/archive_fixtures.h"
#include "tests/support/scratch_drive.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using vuriduz::testing::ScratchDrive;

// The title at every change of what is viewed, over a whole run of the program.
std::vector<std::string> TitlesOfRun(const ScratchDrive& drive, const fs::path& cwd,
                                     std::vector<std::string> arguments,
                                     const std::vector<uint16_t>& keys,
                                     const TitleFacts& facts = {}) {
  HeadlessFrontend frontend;
  int64_t frame = 20;
  for (const uint16_t key : keys) {
    frontend.AddKeys(frame, {key});
    frame += 30;
  }
  frontend.SetLimit(60 * pc::kNsPerSecond);
  ViewingTracker viewing;
  std::vector<std::string> titles;
  viewing.OnChange = [&](ViewingChange) { titles.push_back(ViewingTitle(viewing, facts)); };
  pc::MachineConfig config;
  config.Root = drive.Root();
  config.Cwd = cwd;
  config.Arguments = std::move(arguments);
  config.Opl2Present = false;
  config.Viewing = &viewing;
  pc::EmulatedMachine machine(frontend, config);
  viewing.SetDirectory(machine.CurrentHostDirectory());
  vuriduz::RunProgram(machine);
  return titles;
}

bool Has(const std::vector<std::string>& titles, const std::string& title) {
  for (const std::string& t : titles)
    if (t == title) return true;
  return false;
}

std::string Lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "row " + std::to_string(i) + "\r\n";
  return text;
}

TEST(ViewingTitle, SaysWhatTheProgramCannotShow) {
  ScratchDrive drive("vt");
  drive.Write("pics/TALL.ANS", Lines(383));
  drive.Write("pics/EXACT.ANS", Lines(254));
  drive.Write("pics/SHORT.ANS", Lines(3) + "\x1a" + "after the end of the text");
  for (int i = 0; i < 300; ++i) drive.Write("many/F" + std::to_string(i) + ".ANS", "x");
  for (int i = 0; i < 20; ++i) drive.Write("few/F" + std::to_string(i) + ".ANS", "x");
  drive.Write("pics/PACK.ZIP",
              pc::test::Write(pc::test::Kind::ZipDeflate, {{"SUB/PIECE.ANS", Lines(2)}}));
  const fs::path root = drive.Root();
  const std::string dash = " \u2014 ";
  const struct {
    const char* Name;
    std::string Cwd;
    std::vector<std::string> Arguments;
    std::vector<uint16_t> Keys;
    std::string Expected;
    std::string NotExpected;
  } cases[] = {
      {"a picture cut at the row limit",
       "pics",
       {"TALL.ANS"},
       {0x011B},
       "Vuriduz" + dash + "TALL.ANS" + dash + "the first 255 rows",
       ""},
      {"a picture a row short of the limit",
       "pics",
       {"EXACT.ANS"},
       {0x011B},
       "Vuriduz" + dash + "EXACT.ANS",
       "Vuriduz" + dash + "EXACT.ANS" + dash + "the first 255 rows"},
      {"a text that ends before its file",
       "pics",
       {"SHORT.ANS"},
       {0x011B},
       "Vuriduz" + dash + "SHORT.ANS",
       "Vuriduz" + dash + "SHORT.ANS" + dash + "the first 255 rows"},
      {"a directory longer than the list",
       "many",
       {},
       {0x011B},
       "Vuriduz" + dash + (root / "many").string() + dash + "225 of 300 entries",
       ""},
      {"a directory the list holds",
       "few",
       {},
       {0x011B},
       "Vuriduz" + dash + (root / "few").string(),
       ""},
      {"a piece inside a pack, named from the pack on",
       "pics",
       {"PACK.ZIP/SUB/PIECE.ANS"},
       {0x011B},
       "Vuriduz" + dash + "PACK.ZIP/SUB/PIECE.ANS",
       ""},
      {"a directory inside a pack",
       "pics",
       {"PACK.ZIP/SUB/"},
       {0x011B},
       "Vuriduz" + dash + (root / "pics/PACK.ZIP/SUB").string(),
       ""},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> titles = TitlesOfRun(drive, root / c.Cwd, c.Arguments, c.Keys);
    std::string all;
    for (const std::string& t : titles) all += "\n  " + t;
    EXPECT_TRUE(Has(titles, c.Expected)) << c.Name << ":" << all;
    if (!c.NotExpected.empty()) {
      EXPECT_FALSE(Has(titles, c.NotExpected)) << c.Name << ":" << all;
    }
  }
}

TEST(ViewingTitle, TheLineSpeedAndItsKeyWhileAFileArrivesAndARecording) {
  ViewingTracker viewing;
  viewing.SetDirectory("/art");
  const std::string dash = " \u2014 ";
  EXPECT_EQ(ViewingTitle(viewing, {.Baud = 2400}), "Vuriduz" + dash + "/art" + dash + "2400 baud");
  EXPECT_EQ(ViewingTitle(viewing, {.Baud = 2400, .Paced = true}),
            "Vuriduz" + dash + "/art" + dash + "2400 baud, F9: all at once");
  EXPECT_EQ(ViewingTitle(viewing, {.Notice = "the top 24 rows"}),
            "Vuriduz" + dash + "/art" + dash + "the top 24 rows");
  EXPECT_EQ(ViewingTitle(viewing, {.Baud = 2400, .Recording = true, .Notice = "the top 24 rows"}),
            "Vuriduz" + dash + "/art" + dash + "2400 baud" + dash + "recording (Shift+F2 stops)" +
                dash + "the top 24 rows");
  viewing.SetDirectory("/art/\xff\xfe");
  EXPECT_EQ(ViewingTitle(viewing, {}), "Vuriduz" + dash + "/art/\uFFFD\uFFFD");
}

}  // namespace
}  // namespace host
