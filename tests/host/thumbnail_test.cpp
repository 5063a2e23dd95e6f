// vuriduz-headless --thumbnail: the input's path from a path or a file:// URI, the
// options, the picture as the viewer shows it by its SAUCE record, fitted by area
// averaging, and what is not a picture: status 2, one line, nothing written.
#include "headless/thumbnail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "headless/headless_run.h"
#include "host/monitor.h"
#include "shell/program.h"
#include "tests/host/png_read.h"
#include "tests/pc/archive_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_drive.h"

namespace host {
namespace {

namespace fs = std::filesystem;

TEST(ThumbnailInput, PathsAndFileUris) {
  const struct {
    const char* Input;
    const char* Path;  // nullptr: refused
  } cases[] = {
      {"/art/my picture.ans", "/art/my picture.ans"},
      {"relative.ans", "relative.ans"},
      {"odd:name.ans", "odd:name.ans"},
      {"file:///art/my%20picture.ans", "/art/my picture.ans"},
      {"file://localhost/art/a.ans", "/art/a.ans"},
      {"FILE:///art/a.ans", "/art/a.ans"},
      {"file:///art/%e2%82%ac%2Fsub.ans", "/art/\xe2\x82\xac/sub.ans"},
      {"file:///art/100%25.ans", "/art/100%.ans"},
      {"file:///art/a.ans#frag", "/art/a.ans"},
      {"http://example.org/a.ans", nullptr},
      {"smb://server/share/a.ans", nullptr},
      {"file://server/a.ans", nullptr},
      {"file://", nullptr},
      {"file:///bad%2", nullptr},
      {"file:///bad%zz.ans", nullptr},
      {"file:///nul%00.ans", nullptr},
  };
  for (const auto& c : cases) {
    std::string error;
    const std::optional<fs::path> path = ThumbnailInputPath(c.Input, &error);
    if (c.Path == nullptr) {
      EXPECT_FALSE(path) << c.Input << " gave " << path.value_or("");
      EXPECT_NE(error, "") << c.Input;
    } else {
      ASSERT_TRUE(path) << c.Input << ": " << error;
      EXPECT_EQ(path->string(), c.Path) << c.Input;
    }
  }
}

TEST(ThumbnailOptions, TheJobAndWhatGoesWithIt) {
  HeadlessOptions options;
  std::string error;
  ASSERT_TRUE(ParseHeadlessArgs({"--dots", "8", "--thumbnail", "128", "in.ans", "out.png"}, options,
                                &error))
      << error;
  ASSERT_TRUE(options.Thumbnail);
  EXPECT_EQ(*options.Thumbnail, (ThumbnailJob{128, "in.ans", "out.png"}));
  EXPECT_EQ(options.Monitor.User.CharacterWidth, 8);
  EXPECT_TRUE(options.Monitor.FollowPictures) << "a thumbnail follows the record";

  options = {};
  ASSERT_TRUE(ParseHeadlessArgs({"--thumbnail", "8192", "in", "out", "--sauce-settings", "off"},
                                options, &error));
  EXPECT_FALSE(options.Monitor.FollowPictures) << "unless told not to";

  using Args = std::vector<std::string>;
  for (const Args& bad : {
           Args{"--thumbnail"},
           Args{"--thumbnail", "256", "in"},
           Args{"--thumbnail", "0", "in", "out"},
           Args{"--thumbnail", "8193", "in", "out"},
           Args{"--thumbnail", "256px", "in", "out"},
           Args{"--thumbnail", "256", "", "out"},
           Args{"--thumbnail", "256", "in", ""},
           Args{"--thumbnail", "256", "in", "out", "PICTURE.ANS"},
           Args{"--thumbnail", "256", "in", "out", "--image", "5:a.png"},
           Args{"--keys", "esc", "--thumbnail", "256", "in", "out"},
           Args{"--scale", "2", "--thumbnail", "256", "in", "out"},
           Args{"--aspect", "stretch", "--size", "9x9", "--thumbnail", "256", "in", "out"},
       }) {
    options = {};
    error.clear();
    EXPECT_FALSE(ParseHeadlessArgs(bad, options, &error)) << ::testing::PrintToString(bad);
    EXPECT_NE(error, "");
  }
}

// A picture with blinking and bright backgrounds, the line-drawing range and a SAUCE
// record with `flags` as its TFlags (when `flags` has a value).
std::string Picture(std::optional<uint8_t> flags) {
  std::string picture =
      "\x1b[5;44;33m blinking on blue \x1b[0m\x1b[1;45m bright \x1b[0m\r\n"
      "\xdb\xdc\xdf\xb0\xb1\xb2\xc4\xc4\xc3 the ninth dots\r\n";
  for (int row = 0; row < 40; ++row) picture += "\x1b[3" + std::to_string(row % 8) + "mrow\r\n";
  if (!flags) return picture;
  std::string record(128, '\0');
  record.replace(0, 7, "SAUCE00");
  record[94] = 1;  // character data
  record[95] = 1;  // ANSI
  record[105] = static_cast<char>(*flags);
  return picture + "\x1a" + record;
}

// The thumbnail is the viewer's first screen as a run with the same monitor settings
// shows it (an --image of the viewing), area-averaged to its size.
TEST(Thumbnail, TheViewersFirstScreenFittedBySauce) {
  const struct {
    const char* Name;
    std::optional<uint8_t> Flags;
    std::vector<std::string> Options;  // for the thumbnail
    std::vector<std::string> Shown;    // the viewing's monitor, by hand
    int Size, Width, Height;
  } cases[] = {
      {"no record", std::nullopt, {}, {}, 256, 256, 142},
      {"8 dots", 0x02, {}, {"--dots", "8"}, 256, 256, 160},
      {"4:3", 0x08, {}, {"--aspect", "4:3"}, 256, 256, 192},
      {"iCE, 8 dots, 4:3", 0x0B, {}, {"--ice", "--dots", "8", "--aspect", "4:3"}, 128, 128, 96},
      {"the record over the options", 0x14, {"--dots", "8", "--aspect", "4:3"}, {}, 256, 256, 142},
      {"records not followed", 0x0B, {"--sauce-settings", "off"}, {}, 256, 256, 142},
      {"never larger than the picture", std::nullopt, {}, {}, 1024, 720, 400},
      {"a sliver", std::nullopt, {}, {}, 3, 3, 2},
  };
  const vuriduz::testing::ScratchDrive art("vuriduz-thumb-"), out("vuriduz-thumb-out-");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path input = art.Write("my pictures/the picture.ans", Picture(c.Flags));

    std::vector<std::string> args = c.Options;
    args.insert(args.end(), {"--thumbnail", std::to_string(c.Size), input.string(),
                             (out.Root() / "thumb.png").string()});
    HeadlessOptions options;
    std::string error;
    ASSERT_TRUE(ParseHeadlessArgs(args, options, &error)) << error;
    const std::vector<uint8_t> png =
        RenderThumbnail(*options.Thumbnail, options.Monitor, vuriduz::RunProgram, &error);
    ASSERT_FALSE(png.empty()) << error;
    const DecodedPng thumbnail = DecodePng(png);
    EXPECT_EQ(thumbnail.Width, c.Width);
    EXPECT_EQ(thumbnail.Height, c.Height);

    // The viewing as a run shows it, the monitor set by hand, in a frame of the same
    // blink phase: the viewing begins in frame 7, and blinking cells show for 16 frames.
    std::vector<std::string> view = {"--sauce-settings", "off"};
    view.insert(view.end(), c.Shown.begin(), c.Shown.end());
    const fs::path image = out.Root() / "view.png";
    view.insert(view.end(), {"--keys", "wait:60 esc", "--limit", "5", "--image",
                             "8:" + image.string(), "--", input.filename().string()});
    HeadlessOptions run;
    ASSERT_TRUE(ParseHeadlessArgs(view, run, &error)) << error;
    run.Root = run.Cwd = input.parent_path();
    std::ostringstream stdout_text, errors;
    EXPECT_EQ(RunHeadless(run, vuriduz::RunProgram, stdout_text, errors), 0) << errors.str();
    const DecodedPng shown = DecodePng(ReadBytes(image));
    ASSERT_GT(shown.Width, 0);
    std::vector<uint32_t> want(static_cast<size_t>(c.Width) * c.Height);
    ResampleArea(shown.Pixels.data(), shown.Width, shown.Height, shown.Width, want.data(), c.Width,
                 c.Height, c.Width);
    EXPECT_TRUE(thumbnail.Pixels == want)
        << "not the viewing's picture at " << c.Width << "x" << c.Height << " (shown "
        << shown.Width << "x" << shown.Height << ")";
  }
}

// The program as a file manager runs it. `setup` makes the input in `art` and returns
// the INPUT argument; the output goes into `out`, which must stay empty on a failure.
TEST(Thumbnail, WhatIsNoPictureGetsStatus2AndNothingWritten) {
  const vuriduz::testing::ScratchDrive art("vuriduz-thumb-bad-"), out("vuriduz-thumb-bad-out-");
  const fs::path err = art.Root() / "stderr.txt";
  using Setup = std::function<std::string()>;
  const struct {
    const char* Name;
    Setup Input;
    std::string Output = "thumb.png";
  } cases[] = {
      {"missing", [&] { return (art.Root() / "no such.ans").string(); }},
      {"a directory",
       [&] {
         art.MakeDir("folder.ans");
         return (art.Root() / "folder.ans").string();
       }},
      {"a FIFO",
       [&] {
         const fs::path fifo = art.Root() / "pipe.ans";
         ::mkfifo(fifo.c_str(), 0600);
         return fifo.string();
       }},
      {"a device", [] { return std::string("/dev/zero"); }},
      {"past the size taken",
       [&] {
         const fs::path big = art.Write("big.ans", "\x1b[1m");
         fs::resize_file(big, static_cast<uintmax_t>(kMaxThumbnailInput) + 1);
         return big.string();
       }},
      {"a pack, which the program opens as a directory",
       [&] {
         return art
             .Write("pack.zip", pc::test::Write(pc::test::Kind::ZipDeflate,
                                                {{"PICTURE.ANS", Picture(std::nullopt)}}))
             .string();
       }},
      {"another URI scheme", [] { return std::string("sftp://host/picture.ans"); }},
      {"an output directory that is not there",
       [&] { return art.Write("fine.ans", Picture(std::nullopt)).string(); },
       "no such directory/thumb.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string input = c.Input();
    const int status = vuriduz::testing::RunToExit(
        {VURIDUZ_HEADLESS_PATH, "--thumbnail", "256", input, (out.Root() / c.Output).string()},
        "/dev/null", err.string());
    EXPECT_EQ(status, 2);
    const std::string message = art.Read("stderr.txt");
    EXPECT_EQ(message.rfind("vuriduz-headless: ", 0), 0u) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_TRUE(fs::is_empty(out.Root())) << "something was written";
  }
  // A file the user can't read; root reads everything, so only another user sees this.
  if (::geteuid() != 0) {
    const fs::path locked = art.Write("locked.ans", Picture(std::nullopt));
    fs::permissions(locked, fs::perms::none);
    EXPECT_EQ(vuriduz::testing::RunToExit({VURIDUZ_HEADLESS_PATH, "--thumbnail", "256",
                                           locked.string(), (out.Root() / "t.png").string()},
                                          "/dev/null", err.string()),
              2);
    EXPECT_TRUE(fs::is_empty(out.Root()));
  }
}

// The file manager's call: a URI with escapes for the blanks of its directory and name;
// the PNG replaces what was at the output and leaves no other file there.
TEST(Thumbnail, AUriAndAnOutputThatExists) {
  const vuriduz::testing::ScratchDrive art("vuriduz-thumb-uri-"), out("vuriduz-thumb-uri-out-");
  const fs::path input = art.Write("my art/a picture.ans", Picture(0x0B));
  std::string uri = "file://";
  for (const char ch : input.string()) uri += ch == ' ' ? std::string("%20") : std::string(1, ch);
  const fs::path output = out.Root() / "thumb nail.png";
  std::ofstream(output) << "an older thumbnail";
  EXPECT_EQ(vuriduz::testing::RunToExit(
                {VURIDUZ_HEADLESS_PATH, "--thumbnail", "128", uri, output.string()}),
            0);
  const DecodedPng png = DecodePng(ReadBytes(output));
  EXPECT_EQ(png.Width, 128);
  EXPECT_EQ(png.Height, 96);  // 8 dots and 4:3, by the record
  EXPECT_EQ(std::distance(fs::directory_iterator(out.Root()), fs::directory_iterator()), 1)
      << "the temporary file was left";
}

}  // namespace
}  // namespace host
