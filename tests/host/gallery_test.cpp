// vuriduz-gallery over small trees of our own: one entry a picture the viewer would show
// (folders, packs, packs in packs, long names), each picture the pixels of an independent
// loader model's memory drawn by an independent rasteriser, as the record asks; the
// errors of what is no picture; the second run that makes nothing again; the stop.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "gallery/gallery_options.h"
#include "gallery/gallery_page.h"
#include "gallery/gallery_run.h"
#include "tests/host/png_read.h"
#include "tests/pc/archive_fixtures.h"
#include "tests/support/loader_model.h"
#include "tests/support/reference_raster.h"
#include "tests/support/scratch_drive.h"

namespace host::gallery {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vuriduz::testing::LoaderModel;
using vuriduz::testing::ScratchDrive;

// A SAUCE record (and its comment block) after the 1Ah that ends the text.
std::string Sauced(const std::string& text, const std::string& title, const std::string& author,
                   const std::string& group, uint8_t flags,
                   const std::vector<std::string>& comments = {}) {
  // Cuts or pads with spaces to exactly n bytes, so the fields after it keep their places in the
  // record.
  const auto field = [](std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
  };
  // The pieces add up to the fixed 128 bytes of a SAUCE record: 7 of mark and version, 75 of
  // names, 8 of date and 4 of size put the data type at offset 94, the comment count at 104, the
  // flags at 105 and the font at 106.
  std::string r = "SAUCE00" + field(title, 35) + field(author, 20) + field(group, 20) + "20260101";
  r += std::string(4, '\0');                                       // file size
  r += '\x01';                                                     // character data
  r += '\x01';                                                     // ANSI
  // The length is given because the literal holds NULs and would otherwise end after its first
  // byte. The two numbers are little-endian words: 50h 00h is 80, 19h 00h is 25.
  r += std::string("\x50\x00\x19\x00", 4) + std::string(4, '\0');  // 80 x 25
  r += static_cast<char>(comments.size());
  r += static_cast<char>(flags);
  // The font name is padded with NULs, not spaces: 7 letters are kept and the other 15 of the 22
  // bytes overwritten.
  r += field("IBM VGA", 22).replace(7, 15, std::string(15, '\0'));
  std::string block;
  if (!comments.empty()) {
    block = "COMNT";
    // Comment lines have no separator; a reader finds them by the count in the record and their
    // fixed 64 bytes.
    for (const std::string& c : comments) block += field(c, 64);
  }
  return text + "\x1A" + block + r;
}

// Lines of colours, each its own.
std::string Lines(int count) {
  std::string s;
  for (int i = 0; i < count; ++i)
    s += "\x1b[" + std::to_string(30 + i % 8) + ";4" + std::to_string(i % 8) + "mline " +
         std::to_string(i) + " \xDB\xB2\xB1\xC4\xC4\r\n";
  return s;
}

// Lines of one word each: a line is one chunk for the loader.
std::string Plain(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += "row" + std::to_string(i) + "\r\n";
  return s;
}

// The pack comes back as a string of bytes, so it can be written to a drive or be a member of
// another pack.
std::string Zip(const std::vector<pc::test::Member>& members) {
  return pc::test::Write(pc::test::Kind::ZipDeflate, members);
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What one run left behind. Index stays null when there is no index.json, and ByPath, filled from
// its pictures, stays empty when the index is not a JSON object.
struct Outcome {
  int Status = -1;
  std::string Errors;
  json Index;
  std::map<std::string, json> ByPath;
};

// Runs the gallery in this process, from command-line words to the index read back. `render` and
// the stop flag go straight to RunGallery, since they are not among the words parsed here. A
// failed parse is recorded as a test failure, but the run still goes ahead.
Outcome Gallery(const fs::path& src, const fs::path& out, std::vector<std::string> extra = {},
                const RenderOptions& render = {}, bool stop_at_once = false) {
  std::vector<std::string> args = {src.string(), out.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  GalleryOptions options;
  std::string error;
  EXPECT_TRUE(ParseGalleryArgs(args, options, &error)) << error;
  std::atomic<bool> stop{stop_at_once};
  std::ostringstream err;
  Outcome o;
  o.Status = RunGallery(options, stop, err, false, render);
  o.Errors = err.str();
  // Read whatever the status was: a stopped run has an index to check too. After a run that wrote
  // none, this is the index an earlier run left in `out`.
  std::ifstream in(out / "index.json");
  if (in) {
    // Parsing without exceptions turns bad JSON into a discarded value, which is no object, so the
    // test fails on its own checks instead of on a throw.
    o.Index = json::parse(in, nullptr, false);
    if (o.Index.is_object())
      for (const json& e : o.Index["pictures"]) o.ByPath[e["path"].get<std::string>()] = e;
  }
  return o;
}

// The picture the gallery should make of `file`: the model's memory drawn by the
// reference rasteriser, screen by screen, with iCE and the letter spacing given.
void ExpectPictureOf(const std::string& file, const fs::path& png, bool ice, int dots,
                     const json& entry, int scale = 1) {
  LoaderModel model(file);
  const uint8_t* memory = model.Whole();
  // An empty file uses 0 rows and its entry says 0, yet its image is still one row, 16 lines,
  // high. Above, the height stops at 255 rows.
  const int rows = std::max<int>(1, std::min<int>(model.RowsUsed(), 255));
  EXPECT_EQ(entry["rows"], std::min<int>(model.RowsUsed(), 255)) << png;
  EXPECT_EQ(entry["cut"], model.Cut()) << png;
  const DecodedPng got = DecodePng([&] {
    // The bytes need a name: begin and end must come from the same string, and two calls of
    // ReadAll would give two.
    const std::string bytes = ReadAll(png);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }());
  // Fatal, because the loops below index the pixels by these sizes. An ASSERT here leaves only
  // this function; the calling test goes on.
  ASSERT_EQ(got.Width, 80 * dots * scale) << png;
  ASSERT_EQ(got.Height, rows * 16 * scale) << png;
  EXPECT_EQ(entry["png"]["width"], got.Width);
  EXPECT_EQ(entry["png"]["height"], got.Height);
  // Screen by screen: the reference draws 25 rows from a start address.
  for (int top = 0; top < rows * 16; top += 400) {
    pc::DisplayState s;
    s.Memory = memory;
    s.StartAddress = static_cast<uint16_t>(top / 400 * 2000);
    // Bit 5 of the VGA's cursor start register turns the cursor off; a picture shows none.
    s.CursorStart = 0x20;
    s.Frame = 0;
    // With iCE colours the attribute's top bit means a bright background, without them it means
    // blinking, so the two exclude each other.
    s.BlinkEnabled = !ice;
    s.CharacterWidth = static_cast<uint8_t>(dots);
    const pc::testing::ReferenceRaster reference(s);
    for (int y = top * scale; y < std::min(got.Height, (top + 400) * scale); ++y) {
      for (int x = 0; x < got.Width; ++x) {
        const uint32_t want = reference.Pixel(x / scale, y / scale - top);
        ASSERT_EQ(got.Pixels[y * got.Width + x], want) << png << " pixel " << x << "," << y;
      }
    }
  }
}

// Gives each test a fresh source tree and an empty output directory. The tree holds six pictures
// to show: three at the top, one in a folder, one in a pack and one in a pack inside that pack.
// The counts of 6 and 12 in the tests rest on this, so a picture added here changes them.
class GalleryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 300 lines go past the 255-row limit. The flags ask for iCE colours (01h), 8 dots (02h) and
    // square pixels (10h).
    tall_ = Sauced(Lines(300), "Tall one", "Tester", "Vuriduz", 0x01 | 0x02 | 0x10);
    blink_ = "\x1b[5;31;44mblinks\x1b[0m then \x1b[1;5;32mbright blink\r\n";
    // Flag 04h asks for 9 dots and leaves iCE off, so this picture has a record but is drawn as
    // one without would be.
    named_ = Sauced(Lines(30), "Named", "Someone", "Group", 0x04, {"first comment", "second"});
    inner_ = "\x1b[2J\x1b[10;20Hin a pack\x1b[5;5H\x1b[41m  \r\n";
    deep_ = Lines(3);
    src_.Write("TALL.ANS", tall_);
    src_.Write("BLINK.ANS", blink_);
    src_.Write("caf\xE9.ans", deep_);  // a Latin-1 name
    src_.Write("folder/Long picture name.ans", named_);
    // Names that begin with a dot, of a file here and of a directory next, are passed over:
    // neither is in the list of paths the first test expects.
    src_.Write(".hidden.ans", blink_);
    src_.Write(".dotdir/SEEN.ANS", blink_);
    src_.Write("packs/ART.ZIP",
               Zip({{"IN.ANS", inner_}, {"deeper/NESTED.ZIP", Zip({{"DEEP.ANS", deep_}})}}));
  }

  ScratchDrive src_{"vuriduz-gallery-src-"};
  ScratchDrive out_{"vuriduz-gallery-out-"};
  std::string tall_, blink_, named_, inner_, deep_;
};

TEST_F(GalleryTest, EveryPictureIsTheModelsMemoryAsTheRecordAsks) {
  // Opening a FIFO for reading normally waits for a writer, and none comes here; the run has to
  // report an error for it and finish.
  ASSERT_EQ(::mkfifo(src_.Path("pipe.ans").c_str(), 0644), 0);
  // A link to a directory is shown under its own name too; a link up the tree is not
  // walked round.
  fs::create_directory_symlink("folder", src_.Path("alias"));
  fs::create_directory_symlink("..", src_.Path("folder/up"));
  const Outcome o = Gallery(src_.Root(), out_.Root(), {"--jobs", "3"});
  EXPECT_EQ(o.Status, 1) << o.Errors;  // the FIFO
  std::vector<std::string> paths;
  // The map gives its keys in byte order, capitals before small letters, so the expected list does
  // not depend on which of the three jobs ended first.
  for (const auto& [path, entry] : o.ByPath) paths.push_back(path);
  EXPECT_EQ(paths, (std::vector<std::string>{
                       "BLINK.ANS", "TALL.ANS", "alias/Long picture name.ans", "caf\u00e9.ans",
                       "folder/Long picture name.ans", "packs/ART.ZIP/IN.ANS",
                       "packs/ART.ZIP/deeper/NESTED.ZIP/DEEP.ANS", "pipe.ans"}));
  // Counted apart from the map, which would hide a picture listed twice. The total of 8 is the six
  // of the fixture, the one seen again through the alias, and the FIFO that failed.
  EXPECT_EQ(o.Index["totals"]["pictures"], 8);
  EXPECT_EQ(o.Index["totals"]["failed"], 1);
  EXPECT_TRUE(o.ByPath.at("pipe.ans")["error"].is_string());
  EXPECT_TRUE(o.ByPath.at("pipe.ans")["png"].is_null());

  const struct {
    std::string path;
    // Refers to the fixture's own string, which outlives the table, so the large pictures are not
    // copied.
    const std::string& file;
    bool ice;
    int dots;
  } cases[] = {
      {"TALL.ANS", tall_, true, 8},
      {"BLINK.ANS", blink_, false, 9},
      {"caf\u00e9.ans", deep_, false, 9},
      {"folder/Long picture name.ans", named_, false, 9},
      {"packs/ART.ZIP/IN.ANS", inner_, false, 9},
      {"packs/ART.ZIP/deeper/NESTED.ZIP/DEEP.ANS", deep_, false, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const json& e = o.ByPath.at(c.path);
    EXPECT_TRUE(e["error"].is_null()) << e["error"];
    ExpectPictureOf(c.file, out_.Path(c.path + ".png"), c.ice, c.dots, e);
    EXPECT_EQ(e["display"]["ice"], c.ice);
    EXPECT_EQ(e["display"]["letter_spacing"], c.dots);
    const DecodedPng thumb = DecodePng([&] {
      const std::string bytes = out_.Read(c.path + ".thumb.png");
      return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }());
    // The thumbnail's width when no --thumb is given, the same for pictures 640 and 720 pixels
    // wide.
    EXPECT_EQ(thumb.Width, 240);
    EXPECT_EQ(e["thumb"]["width"], thumb.Width);
    EXPECT_EQ(e["thumb"]["height"], thumb.Height);
  }
  EXPECT_EQ(o.ByPath.at("TALL.ANS")["rows"], 255);
  EXPECT_EQ(o.ByPath.at("TALL.ANS")["cut"], true);
  EXPECT_EQ(o.ByPath.at("TALL.ANS")["display"]["aspect"], "square");

  // The values are expected without the record's padding: neither the spaces after the title nor
  // the NULs after the font name.
  const json& sauce = o.ByPath.at("folder/Long picture name.ans")["sauce"];
  EXPECT_EQ(sauce["title"], "Named");
  EXPECT_EQ(sauce["author"], "Someone");
  EXPECT_EQ(sauce["group"], "Group");
  EXPECT_EQ(sauce["date"], "20260101");
  EXPECT_EQ(sauce["tinfo1"], 80);
  EXPECT_EQ(sauce["tinfo2"], 25);
  EXPECT_EQ(sauce["flags"], 4);
  EXPECT_EQ(sauce["font"], "IBM VGA");
  EXPECT_EQ(sauce["comments"], (json{"first comment", "second"}));
  EXPECT_TRUE(o.ByPath.at("BLINK.ANS")["sauce"].is_null());

  // The page and its data are there; nothing was written into the tree.
  EXPECT_NE(out_.Read("index.html").find("index.js"), std::string::npos);
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // script begins with the prefix.
  EXPECT_EQ(out_.Read("index.js").rfind("window.VURIDUZ_GALLERY = ", 0), 0u);
  // By default this iterator lists links to directories without entering them, so "folder/up"
  // cannot send it round in a circle.
  for (const auto& entry : fs::recursive_directory_iterator(src_.Root())) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".png"), std::string::npos) << entry.path();
  }
}

// Pins the edge of the 255-row limit: a full last row is no cut, one byte of text after it is, and
// a SAUCE record after it is not text. The unbroken line is 255 x 80 + 1 = 20401 letters, which
// fill all the rows by wrapping and leave one over.
TEST(Gallery, CutOnlyWhenTextIsLeftAtTheRowLimit) {
  const struct {
    const char* name;
    std::string file;
    int rows;
    bool cut;
  } cases[] = {
      {"254 lines", Plain(254), 254, false},
      {"255 lines", Plain(255), 255, false},
      {"255 lines and one byte", Plain(255) + "x", 255, true},
      {"255 lines and a record", Sauced(Plain(255), "t", "a", "g", 0), 255, false},
      {"256 lines", Plain(256), 255, true},
      // The 255th line's first word takes the row: the rest of it is left.
      {"255 lines of words", Lines(255), 255, true},
      {"one long line, no line end", std::string(255 * 80 + 1, 'w'), 255, true},
      {"empty", "", 0, false},
  };
  for (const auto& c : cases) {
    // New drives for each case: the picture's name is the same each time, and an earlier case's
    // output must not count for this one.
    ScratchDrive src("vuriduz-gallery-src-"), out("vuriduz-gallery-out-");
    src.Write("PIC.ANS", c.file);
    const Outcome o = Gallery(src.Root(), out.Root());
    ASSERT_EQ(o.Status, 0) << c.name << ": " << o.Errors;
    const json& e = o.ByPath.at("PIC.ANS");
    EXPECT_EQ(e["rows"], c.rows) << c.name;
    EXPECT_EQ(e["cut"], c.cut) << c.name;
    ExpectPictureOf(c.file, out.Path("PIC.ANS.png"), false, 9, e);
  }
}

// Uses TALL.ANS because its record asks for both iCE and 8 dots, so obeying it by mistake would
// show in either setting. At scale 2 its image is 80 x 9 x 2 = 1440 by 255 x 16 x 2 = 8160 pixels.
TEST_F(GalleryTest, RecordSettingsOffDrawsEveryPictureAsTheMachineDefaults) {
  const Outcome o = Gallery(src_.Root(), out_.Root(),
                            {"--sauce-settings", "off", "--scale", "2", "--thumb", "100"});
  ASSERT_EQ(o.Status, 0) << o.Errors;
  const json& e = o.ByPath.at("TALL.ANS");
  EXPECT_EQ(e["display"]["ice"], false);
  EXPECT_EQ(e["display"]["letter_spacing"], 9);
  ExpectPictureOf(tall_, out_.Path("TALL.ANS.png"), false, 9, e, 2);
  EXPECT_EQ(e["thumb"]["width"], 100);
  EXPECT_EQ(e["sauce"]["title"], "Tall one");  // the record is still read
}

int64_t ModifiedNs(const fs::path& p) {
  // Zeroed first, so a path that cannot be read gives time 0 instead of stray memory.
  struct stat st {};
  ::stat(p.c_str(), &st);
  // Widened to 64 bits before the multiplication; whole nanoseconds show even a rewrite within the
  // same second.
  return int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
}

TEST_F(GalleryTest, ASecondRunMakesOnlyWhatChanged) {
  ASSERT_EQ(Gallery(src_.Root(), out_.Root()).Status, 0);
  std::map<std::string, int64_t> made;
  for (const auto& entry : fs::recursive_directory_iterator(out_.Root()))
    if (entry.path().extension() == ".png") made[entry.path()] = ModifiedNs(entry.path());
  // Six pictures, each with its image and its thumbnail.
  ASSERT_EQ(made.size(), 12u);

  // Untouched, then touched only (its time differs, its bytes do not): nothing is made.
  const Outcome same = Gallery(src_.Root(), out_.Root());
  // The space before the 0 matters: without it "10 rendered" would match as well.
  EXPECT_NE(same.Errors.find(" 0 rendered, 6 unchanged"), std::string::npos) << same.Errors;
  fs::last_write_time(src_.Path("BLINK.ANS"),
                      fs::last_write_time(src_.Path("BLINK.ANS")) + std::chrono::hours(1));
  const Outcome touched = Gallery(src_.Root(), out_.Root());
  EXPECT_NE(touched.Errors.find(" 0 rendered, 6 unchanged"), std::string::npos) << touched.Errors;
  // Though nothing was drawn, the index takes the new time of the source.
  EXPECT_EQ(touched.ByPath.at("BLINK.ANS")["source"]["modified_ns"],
            ModifiedNs(src_.Path("BLINK.ANS")));
  // Unchanged times show that the files were not even written again with the same bytes.
  for (const auto& [path, ns] : made) EXPECT_EQ(ModifiedNs(path), ns) << path;

  // A changed picture is made again, alone; a removed one goes with its files.
  src_.Write("BLINK.ANS", Lines(40));
  src_.Remove("folder");
  const Outcome changed = Gallery(src_.Root(), out_.Root());
  // Of the six pictures the one in the folder is gone, which leaves one changed and four as they
  // were.
  EXPECT_NE(changed.Errors.find(" 1 rendered, 4 unchanged"), std::string::npos) << changed.Errors;
  EXPECT_EQ(changed.ByPath.at("BLINK.ANS")["rows"], 40);
  EXPECT_EQ(changed.ByPath.count("folder/Long picture name.ans"), 0u);
  EXPECT_FALSE(fs::exists(out_.Path("folder/Long picture name.ans.png")));
  EXPECT_EQ(ModifiedNs(out_.Path("TALL.ANS.png")), made.at(out_.Path("TALL.ANS.png")));
}

// The index of an earlier release, pretty-printed whole, is read as well as this one's.
TEST_F(GalleryTest, AnIndexLaidOutAsBeforeStillCounts) {
  ASSERT_EQ(Gallery(src_.Root(), out_.Root()).Status, 0);
  const json index = json::parse(out_.Read("index.json"));
  out_.Write("index.json", index.dump(1, '\t') + "\n");
  const Outcome again = Gallery(src_.Root(), out_.Root());
  EXPECT_NE(again.Errors.find(" 0 rendered, 6 unchanged"), std::string::npos) << again.Errors;
  // Compares parsed values, so the layout may differ but no entry may be lost or altered.
  EXPECT_EQ(json::parse(out_.Read("index.json")), index);
}

// The page's script is ASCII and holds the index's own values: every other character as
// an escape, those beyond U+FFFF as two.
TEST(GalleryPage, TheScriptIsAsciiAndHoldsTheIndex) {
  // The samples hold letters beyond ASCII, the two Unicode line separators, a character beyond
  // U+FFFF, and escapes already in the text, which must not be escaped twice.
  for (const std::string text :
       {"{\"t\":\"caf\u00e9 \u2591\u2592\"}", "{\"t\":\"line\u2028separator\u2029\"}",
        "{\"t\":\"\U0001F600 and \\\" \\\\ \\u00e9\"}\n"}) {
    const std::string script = GalleryPageScript(text);
    EXPECT_TRUE(std::all_of(script.begin(), script.end(), [](char c) {
      // Where char is signed, a byte from 80h up is negative and would pass as below 80h without
      // the cast.
      return static_cast<unsigned char>(c) < 0x80;
    })) << script;
    const std::string prefix = "window.VURIDUZ_GALLERY = ";
    ASSERT_EQ(script.rfind(prefix, 0), 0u);
    ASSERT_TRUE(script.ends_with(";\n"));
    // Takes off the prefix and the two closing characters, the semicolon and the line end, which
    // leaves bare JSON.
    EXPECT_EQ(json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 2)),
              json::parse(text))
        << script;
  }
}

TEST_F(GalleryTest, AStoppedRunLeavesTheLastIndex) {
  ASSERT_EQ(Gallery(src_.Root(), out_.Root()).Status, 0);
  const std::string before = out_.Read("index.json");
  // What a killed run leaves goes; a picture's own name that only looks alike stays.
  out_.Write("TALL.ANS.png.tmp-123-4", "half a picture");
  out_.Write("mine.tmp-1-2", "a file of the user's");
  // A source whose name has the look of a temporary file. Its image, NOTES.tmp-1-2.png, is looked
  // for after the next run, so the clearing away must not catch it.
  src_.Write("NOTES.tmp-1-2", Lines(1));
  src_.Write("NEW.ANS", Lines(2));
  const Outcome stopped = Gallery(src_.Root(), out_.Root(), {}, {}, /*stop_at_once=*/true);
  EXPECT_EQ(stopped.Status, kStoppedStatus);
  EXPECT_NE(stopped.Errors.find("stopped"), std::string::npos);
  // Every entry of the last run is still there with its files; nothing half made.
  EXPECT_EQ(stopped.ByPath.size(), 6u);
  // Only the pictures are compared: six entries, with neither NEW.ANS nor NOTES.tmp-1-2, which the
  // stopped run never reached.
  EXPECT_EQ(stopped.Index["pictures"], json::parse(before)["pictures"]);
  EXPECT_FALSE(fs::exists(out_.Path("TALL.ANS.png.tmp-123-4")));
  EXPECT_EQ(out_.Read("mine.tmp-1-2"), "a file of the user's");
  // The next run makes what the stopped one had not.
  const Outcome next = Gallery(src_.Root(), out_.Root());
  EXPECT_EQ(next.Status, 0) << next.Errors;
  EXPECT_TRUE(next.ByPath.at("NEW.ANS")["error"].is_null());
  EXPECT_TRUE(fs::exists(out_.Path("NOTES.tmp-1-2.png")));
}

// The binary itself, stopped by SIGINT once its first picture is written: it ends with
// the status of a stop and an index whose every entry has its files.
TEST_F(GalleryTest, CtrlCEndsTheRunWithAnIndexOfWhatWasDone) {
  // Slow pictures, as links to one file: megabytes of cursor moves each.
  std::string busy;
  for (int i = 0; i < 300000; ++i) busy += "\x1b[A";
  src_.Write("slow/0.ANS", busy);
  // Two hundred names for one file's bytes: plenty of work is still waiting when the signal comes,
  // at little cost in disk space.
  for (int i = 1; i < 200; ++i)
    fs::create_hard_link(src_.Path("slow/0.ANS"), src_.Path("slow/" + std::to_string(i) + ".ANS"));
  // A watch covers one existing directory and not those below it, so the output folder is made
  // beforehand.
  out_.MakeDir("slow");
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Watches for renames, not for creation, so a file still being written does not count. Both
  // watches are set before the program starts, so its first picture cannot be missed.
  ASSERT_GE(::inotify_add_watch(watch, out_.Path("").c_str(), IN_MOVED_TO), 0);
  ASSERT_GE(::inotify_add_watch(watch, out_.Path("slow").c_str(), IN_MOVED_TO), 0);

  // Kept in named strings because argv holds only pointers into them.
  const std::string gallery = VURIDUZ_GALLERY_PATH, src = src_.Root(), out = out_.Root();
  const char* argv[] = {gallery.c_str(), src.c_str(), out.c_str(), "--jobs", "2", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, and 0 for success; it does not return -1 and set
  // errno.
  ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The first picture renamed into place: the run is under way, its handler set.
  for (bool picture = false; !picture;) {
    // The buffer is read as inotify_event records, so it must have their alignment.
    alignas(inotify_event) char events[4096];
    const ssize_t n = ::read(watch, events, sizeof events);
    ASSERT_GT(n, 0);
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      if (e->len > 0 && std::string(e->name).find(".png") != std::string::npos) picture = true;
      // Records vary in length: a fixed head, then `len` bytes of name with its padding. One read
      // may bring several.
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  ::close(watch);
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A process killed by the signal itself would fail here; this one has to catch it and leave by
  // its own exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kStoppedStatus);

  const json index = json::parse(out_.Read("index.json"));
  EXPECT_GE(index["pictures"].size(), 1u);
  for (const json& e : index["pictures"]) {
    // An entry with an error has no image to look for.
    if (!e["error"].is_null()) continue;
    EXPECT_TRUE(fs::exists(out_.Path(e["png"]["path"].get<std::string>()))) << e["path"];
    EXPECT_TRUE(fs::exists(out_.Path(e["thumb"]["path"].get<std::string>()))) << e["path"];
  }
  for (const auto& entry : fs::recursive_directory_iterator(out_.Root()))
    EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST_F(GalleryTest, APictureThatKeepsTheLoaderBusyPastItsTimeIsAnError) {
  // Megabytes of cursor moves fill no row: the loader reads all of them.
  std::string busy;
  for (int i = 0; i < 400000; ++i) busy += "\x1b[A";
  src_.Write("BUSY.ANS", busy);
  RenderOptions render;
  render.TimeLimit = std::chrono::milliseconds(1);
  // The limit of 1 ms holds for every picture in the tree, and others may run out of time as well,
  // so only BUSY.ANS is checked.
  const Outcome o = Gallery(src_.Root(), out_.Root(), {}, render);
  EXPECT_EQ(o.Status, 1);
  // The limit is told in whole seconds, so 1 ms reads as 0.
  EXPECT_EQ(o.ByPath.at("BUSY.ANS")["error"], "took longer than 0 s");
}

// BIG.ANS unpacks to 64 MiB and one byte, 67108865 in all. The failure has to stay with that
// member: the one after it in the same pack and the pictures outside still come out, and the
// status is 1, not 2.
TEST_F(GalleryTest, AMemberOverThePacksBudgetIsAnErrorTheRestAreDone) {
  // Deflated zeros: a few kilobytes that would be more than a member may hold.
  src_.Write("BOMB.ZIP",
             Zip({{"BIG.ANS", std::string((64u << 20) + 1, '\0')}, {"SMALL.ANS", blink_}}));
  const Outcome o = Gallery(src_.Root(), out_.Root());
  EXPECT_EQ(o.Status, 1);
  // Fatal, because at() below would throw if the entry were missing.
  ASSERT_EQ(o.ByPath.count("BOMB.ZIP/BIG.ANS"), 1u);
  EXPECT_TRUE(o.ByPath.at("BOMB.ZIP/BIG.ANS")["error"].is_string());
  EXPECT_TRUE(o.ByPath.at("BOMB.ZIP/SMALL.ANS")["error"].is_null());
  EXPECT_TRUE(o.ByPath.at("TALL.ANS")["error"].is_null());
}

// Status 2 is for a run that cannot begin, where 1 means that some pictures failed. Every path
// here passes the command-line parser; it is RunGallery that refuses them.
TEST_F(GalleryTest, ASourceOrOutThatCannotBeIsOneLineAndStatusTwo) {
  const struct {
    const char* name;
    fs::path src, out;
  } cases[] = {
      {"no SRC", src_.Path("missing"), out_.Root()},
      {"SRC a file", src_.Path("TALL.ANS"), out_.Root()},
      {"OUT inside SRC", src_.Root(), src_.Path("folder/gallery")},
      {"OUT is SRC", src_.Root(), src_.Root()},
      {"OUT a file", src_.Root(), src_.Path("TALL.ANS")},
      {"OUT below a directory that is not there", src_.Root(), out_.Path("not/there")},
  };
  for (const auto& c : cases) {
    const Outcome o = Gallery(c.src, c.out);
    EXPECT_EQ(o.Status, 2) << c.name;
    EXPECT_EQ(std::count(o.Errors.begin(), o.Errors.end(), '\n'), 1) << c.name << ": " << o.Errors;
    // A refused run must leave no trace, so the directories named in the table may not have been
    // created on the way to the error.
    EXPECT_FALSE(fs::exists(src_.Path("folder/gallery"))) << c.name;
    EXPECT_FALSE(fs::exists(out_.Path("not"))) << c.name;
  }
}

TEST(GalleryOptions, CommandLines) {
  // Refused lines give only the words and `ok`; their other fields are zero and never compared. A
  // job count of 0 is what the options hold when --jobs is absent, though "--jobs 0" is refused.
  // After "--", "-a" is a name and not an option.
  const struct {
    std::vector<std::string> args;
    bool ok;
    int jobs, scale, thumb;
    bool sauce;
  } cases[] = {
      {{"a", "b"}, true, 0, 1, 240, true},
      {{"a", "b", "--jobs", "4", "--scale=3", "--thumb", "120", "--sauce-settings", "off"},
       true,
       4,
       3,
       120,
       false},
      {{"--", "-a", "b"}, true, 0, 1, 240, true},
      {{"a"}, false},
      {{"a", "b", "c"}, false},
      {{"a", "b", "--jobs", "0"}, false},
      {{"a", "b", "--jobs"}, false},
      {{"a", "b", "--scale", "5"}, false},
      {{"a", "b", "--thumb", "2x"}, false},
      {{"a", "b", "--sauce-settings", "yes"}, false},
      {{"a", "b", "--colour"}, false},
      {{"", "b"}, false},
  };
  for (const auto& c : cases) {
    GalleryOptions o;
    std::string error;
    const bool ok = ParseGalleryArgs(c.args, o, &error);
    EXPECT_EQ(ok, c.ok) << testing::PrintToString(c.args) << ": " << error;
    if (!ok) {
      EXPECT_FALSE(error.empty());
    }
    // The values mean something only when the line was accepted and was meant to be; a mismatch
    // has already been reported above.
    if (!ok || !c.ok) continue;
    EXPECT_EQ(o.Jobs, c.jobs);
    EXPECT_EQ(o.Scale, c.scale);
    EXPECT_EQ(o.ThumbWidth, c.thumb);
    EXPECT_EQ(o.FollowSauce, c.sauce);
  }
}

}  // namespace
}  // namespace host::gallery
