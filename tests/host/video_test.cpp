// vuriduz-headless --video: a viewing of a tall picture scrolled while the music plays,
// recorded in each format and read back through FFmpeg's own decoders, against the
// run's --image of every frame and its --wav; and what a recording that can't be made
// leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "headless/headless_run.h"
#include "pc/services.h"
#include "shell/program.h"
#include "tests/host/png_read.h"
#include "tests/host/video_read.h"
#include "tests/support/child_process.h"
#include "tests/support/param_names.h"
#include "tests/support/scratch_drive.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using testing::DecodedVideo;
using testing::ReadVideo;

constexpr double kFrameRate = 70.086;
// --image of frames past the run's end is the run's last state, so asking up to here
// covers every frame of a run this short.
constexpr int kImageFrames = 64;

// The samples of a WAV file as WavWriter writes it (a 44-byte header).
std::vector<float> WavSamples(const fs::path& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  std::vector<float> samples;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
    samples.push_back(static_cast<float>(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8)) /
                      32768.0f);
  }
  return samples;
}

// The machine frame a picture that begins at `seconds` begins in. Matroska's times are
// whole milliseconds (up to 0.036 frames early); a GIF's hundredths begin inside their
// frame.
int64_t FrameAt(double seconds) {
  return static_cast<int64_t>(std::floor(seconds * kFrameRate + 0.04));
}

struct Recorded {
  DecodedVideo Video;
  std::vector<DecodedPng> Images;  // --image of frames 0 to kImageFrames - 1
  std::vector<float> Wav;
  std::string Errors;
  int Status = 0;
};

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream art(fs::path(VURIDUZ_SOURCE_DIR) / "art/LANDSCAP.ANS", std::ios::binary);
    std::stringstream bytes;
    bytes << art.rdbuf();
    drive_.Write("art/LANDSCAP.ANS", bytes.str());
  }

  // The viewer on a picture taller than the screen, scrolled down a line at a time and a
  // page while the carried music plays; then still, for the repeated frames.
  Recorded Record(const std::string& file, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {
        "--root",  drive_.Path("art").string(),
        "--cwd",   drive_.Path("art").string(),
        "--limit", "0.8",
        "--keys",  "wait:4 down down wait:6 down wait:6 pgdn wait:6 down down",
        "--video", out_.Path(file).string(),
        "--wav",   out_.Path("run.wav").string()};
    for (int f = 0; f < kImageFrames; ++f) {
      args.push_back("--image");
      args.push_back(std::to_string(f) + ":" + ImageFile(f).string());
    }
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("LANDSCAP.ANS");
    HeadlessOptions options;
    std::string error;
    EXPECT_TRUE(ParseHeadlessArgs(args, options, &error)) << error;
    std::ostringstream screen, errors;
    Recorded r;
    r.Status = RunHeadless(options, vuriduz::RunProgram, screen, errors);
    r.Errors = errors.str();
    r.Video = ReadVideo(out_.Path(file));
    for (int f = 0; f < kImageFrames; ++f) {
      r.Images.push_back(DecodePng(ReadBytes(ImageFile(f))));
    }
    r.Wav = WavSamples(out_.Path("run.wav"));
    return r;
  }
  // Frame f's --image. (Its name is appended piece by piece: g++ 12 warns falsely of an
  // overlap in "f" + std::to_string(f).)
  std::filesystem::path ImageFile(int f) const {
    std::string name = "f";
    name += std::to_string(f);
    name += ".png";
    return out_.Path(name);
  }

  const vuriduz::testing::ScratchDrive drive_{"vuriduz-video-art-"};
  const vuriduz::testing::ScratchDrive out_{"vuriduz-video-"};
};

// Nothing but the asked file in the output directory besides the run's other outputs:
// no temporary file left over.
std::vector<std::string> Leftovers(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".vuriduz-recording-", 0) == 0) names.push_back(name);
  }
  return names;
}

struct LosslessCase {
  const char* File;
  std::vector<std::string> Options;
  int Width, Height;
  friend void PrintTo(const LosslessCase& c, std::ostream* os) { *os << c.File; }
};

const LosslessCase kLosslessCases[] = {
    {"plain.mkv", {}, 720, 400},
    {"scaled.mkv", {"--scale", "2"}, 1440, 800},
    {"tube.mkv", {"--aspect", "4:3"}, 720, 540},
    {"odd-box.mkv", {"--size", "801x451"}, 801, 451},
};

class LosslessVideo : public VideoTest, public ::testing::WithParamInterface<LosslessCase> {};

TEST_P(LosslessVideo, KeepsEveryFrameAndEverySample) {
  const LosslessCase& c = GetParam();
  const Recorded r = Record(c.File, c.Options);
  ASSERT_EQ(r.Errors, "");
  ASSERT_EQ(r.Video.Error, "");
  EXPECT_EQ(r.Video.VideoCodec, "ffv1");
  EXPECT_EQ(r.Video.AudioCodec, "flac");
  EXPECT_EQ(r.Video.SampleRate, 49716);
  EXPECT_EQ(r.Video.Width, c.Width);
  EXPECT_EQ(r.Video.Height, c.Height);
  // Matroska counts in milliseconds: the rate it gives back is within that.
  EXPECT_NEAR(r.Video.FrameRate, kFrameRate, 0.01);
  // 0.8 s: frames 0 to 56 begun, and the one in progress at the end.
  ASSERT_GE(r.Video.Pictures.size(), 57u);
  ASSERT_LE(r.Video.Pictures.size(), static_cast<size_t>(kImageFrames));
  int changes = 0;
  for (size_t i = 0; i < r.Video.Pictures.size(); ++i) {
    EXPECT_EQ(FrameAt(r.Video.Pictures[i].Start), static_cast<int64_t>(i));
    EXPECT_TRUE(r.Video.Pictures[i].Pixels == r.Images[i].Pixels) << "frame " << i;
    changes += i > 0 && r.Images[i].Pixels != r.Images[i - 1].Pixels;
  }
  EXPECT_GT(changes, 8) << "the picture scrolled";
  ASSERT_EQ(r.Video.Sound.size(), r.Wav.size());
  EXPECT_TRUE(r.Video.Sound == r.Wav);
  EXPECT_GT(*std::max_element(r.Wav.begin(), r.Wav.end()), 0.01f) << "the music played";
  EXPECT_EQ(Leftovers(out_.Root()), std::vector<std::string>{});
}
INSTANTIATE_TEST_SUITE_P(Formats, LosslessVideo, ::testing::ValuesIn(kLosslessCases),
                         vuriduz::testing::NamedBy([](const LosslessCase& c) { return c.File; }));

struct SharedCase {
  const char* File;
  std::vector<std::string> Options;
  const char* VideoCodec;
  const char* AudioCodec;
  int Width, Height;
  friend void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.File; }
};

const SharedCase kSharedCases[] = {
    {"share.webm", {}, "vp9", "opus", 720, 400},
    {"share.mp4", {}, "h264", "aac", 720, 400},
    // An odd size, in full chroma.
    {"odd.mp4", {"--size", "721x401"}, "h264", "aac", 721, 401},
    // Twice the size: 4:2:0 loses nothing of it, and an odd box gets a black edge.
    {"twice.webm", {"--scale", "2"}, "vp9", "opus", 1440, 800},
    {"twice.mp4", {"--size", "1441x801"}, "h264", "aac", 1442, 802},
};

class SharedVideo : public VideoTest, public ::testing::WithParamInterface<SharedCase> {};

TEST_P(SharedVideo, IsCloseToTheImagesAndTheSound) {
  const SharedCase& c = GetParam();
  const Recorded r = Record(c.File, c.Options);
  ASSERT_EQ(r.Errors, "");
  ASSERT_EQ(r.Video.Error, "");
  EXPECT_EQ(r.Video.VideoCodec, c.VideoCodec);
  EXPECT_EQ(r.Video.AudioCodec, c.AudioCodec);
  EXPECT_EQ(r.Video.SampleRate, 48000);
  EXPECT_EQ(r.Video.Width, c.Width);
  EXPECT_EQ(r.Video.Height, c.Height);
  EXPECT_NEAR(r.Video.FrameRate, kFrameRate, 0.01);
  ASSERT_GE(r.Video.Pictures.size(), 57u);
  ASSERT_LE(r.Video.Pictures.size(), static_cast<size_t>(kImageFrames));
  for (size_t i = 0; i < r.Video.Pictures.size(); ++i) {
    EXPECT_EQ(FrameAt(r.Video.Pictures[i].Start), static_cast<int64_t>(i));
    std::vector<uint32_t> shown = r.Video.Pictures[i].Pixels;
    if (c.Width != r.Images[i].Width) {
      // The edge is the encoder's; the picture is the rest.
      std::vector<uint32_t> inside;
      for (int y = 0; y < r.Images[i].Height; ++y) {
        inside.insert(inside.end(), shown.begin() + y * c.Width,
                      shown.begin() + y * c.Width + r.Images[i].Width);
      }
      shown = inside;
    }
    EXPECT_GE(testing::Psnr(shown, r.Images[i].Pixels), 35.0) << "frame " << i;
  }
  EXPECT_GE(testing::EnvelopeCorrelation(r.Video.Sound, r.Video.SampleRate, r.Wav, 49716), 0.99);
  EXPECT_EQ(Leftovers(out_.Root()), std::vector<std::string>{});
}
INSTANTIATE_TEST_SUITE_P(Formats, SharedVideo, ::testing::ValuesIn(kSharedCases),
                         vuriduz::testing::NamedBy([](const SharedCase& c) { return c.File; }));

TEST_F(VideoTest, Mp4GivesTheExactFrameRate) {
  const Recorded r = Record("rate.mp4");
  ASSERT_EQ(r.Video.Error, "");
  EXPECT_EQ(r.Video.FrameRateNum, 35043);
  EXPECT_EQ(r.Video.FrameRateDen, 500);
}

struct AnimationCase {
  const char* File;
  std::vector<std::string> Options;
  const char* Codec;
  friend void PrintTo(const AnimationCase& c, std::ostream* os) { *os << c.File; }
};

const AnimationCase kAnimationCases[] = {
    {"scroll.png", {}, "apng"},
    {"scroll.gif", {}, "gif"},
    // Mixed colours at the edges of the tube's picture, kept exactly in the PNG.
    {"tube.png", {"--aspect", "4:3"}, "apng"},
};

class Animation : public VideoTest, public ::testing::WithParamInterface<AnimationCase> {};

TEST_P(Animation, ShowsEachDistinctPictureOnceFromTheFrameItBegins) {
  const AnimationCase& c = GetParam();
  const Recorded r = Record(c.File, c.Options);
  ASSERT_EQ(r.Errors, "");
  ASSERT_EQ(r.Video.Error, "");
  EXPECT_EQ(r.Video.VideoCodec, c.Codec);
  EXPECT_EQ(r.Video.AudioCodec, "") << "no sound";
  // Where the run's picture changes, and nowhere else, a picture of the animation
  // begins; it is that frame's image. A GIF looks at the run every two hundredths of a
  // second (slot k shows the frame in progress as it begins).
  const bool gif = std::string(c.Codec) == "gif";
  auto slot_frame = [](int64_t slot) { return slot * 140172 / 100000; };
  std::vector<int64_t> changes = {0};
  const DecodedPng* last = &r.Images[0];
  for (int64_t step = 1;; ++step) {
    const int64_t frame = gif ? slot_frame(step) : step;
    if (frame >= kImageFrames) break;
    const DecodedPng& image = r.Images[static_cast<size_t>(frame)];
    if (image.Pixels != last->Pixels) changes.push_back(frame);
    last = &image;
  }
  std::vector<int64_t> starts;
  for (const testing::DecodedPicture& p : r.Video.Pictures) {
    const int64_t frame = gif ? slot_frame(std::llround(p.Start * 50)) : FrameAt(p.Start);
    starts.push_back(frame);
    ASSERT_LT(frame, kImageFrames);
    EXPECT_TRUE(p.Pixels == r.Images[static_cast<size_t>(frame)].Pixels) << "frame " << frame;
  }
  EXPECT_EQ(starts, changes);
  EXPECT_EQ(Leftovers(out_.Root()), std::vector<std::string>{});
}
INSTANTIATE_TEST_SUITE_P(Formats, Animation, ::testing::ValuesIn(kAnimationCases),
                         vuriduz::testing::NamedBy([](const AnimationCase& c) { return c.File; }));

// A blinking picture that stands still otherwise: after the blank frame 0 and the
// program's frame 1, each picture lasts the 16 frames of a blink phase, in a GIF to the
// nearest of its slots.
TEST_F(VideoTest, ABlinkIsTwoPicturesEachWithItsDuration) {
  for (const char* file : {"blink.gif", "blink.png"}) {
    SCOPED_TRACE(file);
    HeadlessOptions options;
    options.VideoFile = out_.Path(file);
    options.Cwd = out_.Root();
    std::ostringstream screen, errors;
    const int status = RunHeadless(
        options,
        [](pc::Services& machine) {
          uint8_t* memory = machine.VideoMemory();
          for (int i = 0; i < 80 * 25; ++i) {
            memory[i * 2] = 'A' + i % 26;
            memory[i * 2 + 1] = 0x9E;  // blinking yellow on blue
          }
          machine.Out16(0x3D4, 0x200A);  // no cursor
          machine.GetConsole().Delay(1000);
          return 0;
        },
        screen, errors);
    EXPECT_EQ(status, 0) << errors.str();
    const DecodedVideo v = ReadVideo(out_.Path(file));
    ASSERT_EQ(v.Error, "");
    const bool gif = fs::path(file).extension() == ".gif";
    std::vector<double> starts;
    for (const testing::DecodedPicture& p : v.Pictures) starts.push_back(p.Start * kFrameRate);
    ASSERT_GE(starts.size(), 5u);
    EXPECT_EQ(starts[0], 0);
    EXPECT_NEAR(starts[1], 1, gif ? 1.41 : 0.04);
    for (size_t i = 2; i < starts.size(); ++i) {
      EXPECT_NEAR(starts[i], 16.0 * static_cast<double>(i - 1), gif ? 1.41 : 0.04) << i;
      EXPECT_NE(v.Pictures[i].Pixels, v.Pictures[i - 1].Pixels);
    }
    EXPECT_TRUE(v.Pictures[1].Pixels == v.Pictures[3].Pixels);
  }
}

// What can't be recorded is one line and status 2, before the program runs or after, and
// nothing is left under the asked name or beside it.
TEST(VideoFailures, OneLineAndNothingLeftBehind) {
  const vuriduz::testing::ScratchDrive scratch("vuriduz-video-bad-");
  scratch.Write("a-file", "x");
  scratch.MakeDir("a-directory.mkv");
  scratch.MakeDir("out");
  fs::create_symlink(scratch.Path("a-file"), scratch.Path("a-link.gif"));
  const std::string out = scratch.Path("stdout").string(), err = scratch.Path("stderr").string();
  struct Case {
    const char* Name;
    std::string Video;
    std::string Message;
    std::string FileSizeLimit;  // in 512-byte blocks: a disk that fills up
  };
  const std::string dir = scratch.Root().string();
  const Case cases[] = {
      {"not a directory", dir + "/a-file/x.mkv",
       "vuriduz-headless: cannot write " + dir + "/a-file/x.mkv: Not a directory\n"},
      {"no such directory", dir + "/none/x.webm",
       "vuriduz-headless: cannot write " + dir + "/none/x.webm: No such file or directory\n"},
      {"a directory", dir + "/a-directory.mkv",
       "vuriduz-headless: cannot write " + dir + "/a-directory.mkv: Is a directory\n"},
      {"a link", dir + "/a-link.gif",
       "vuriduz-headless: cannot write " + dir +
           "/a-link.gif: not a regular file, which a video would replace\n"},
      {"full disk", dir + "/out/full.mkv",
       "vuriduz-headless: cannot write " + dir + "/out/full.mkv: ", "64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string command = "trap '' XFSZ; ";
    if (!c.FileSizeLimit.empty()) command += "ulimit -f " + c.FileSizeLimit + "; ";
    command += "exec \"$0\" --limit 2 --video \"$1\" --keys 'wait:10 down down down' -- \"$2\"";
    const int status =
        vuriduz::testing::RunToExit({"/bin/sh", "-c", command, VURIDUZ_HEADLESS_PATH, c.Video,
                                     (fs::path(VURIDUZ_SOURCE_DIR) / "art/LANDSCAP.ANS").string()},
                                    out, err);
    EXPECT_EQ(status, 2);
    const std::string message = scratch.Read("stderr");
    EXPECT_EQ(message.substr(0, c.Message.size()), c.Message);
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(c.Video)));
    EXPECT_EQ(Leftovers(scratch.Root()), std::vector<std::string>{});
    EXPECT_EQ(scratch.Read("a-file"), "x");
    EXPECT_EQ(Leftovers(scratch.Path("out")), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace host
