// The recorder beside the machine: a live one whose encoder falls behind drops the
// recording (the machine's thread never waits), and leaves no file; one abandoned
// before its end leaves none either.
#include "record/recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/support/scratch_drive.h"

namespace host {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Files(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// A picture that changes every frame, so no encoder has it easy.
struct ChangingScreen {
  std::vector<uint8_t> Memory = std::vector<uint8_t>(65536);
  pc::DisplayState Display(int64_t frame) {
    for (size_t i = 0; i < 4000; ++i) Memory[i] = static_cast<uint8_t>(i * 7 + frame * 13);
    pc::DisplayState d;
    d.Memory = Memory.data();
    d.Frame = frame;
    return d;
  }
};

TEST(Recorder, ALiveRecordingTheEncoderCannotKeepUpWithIsDropped) {
  const vuriduz::testing::ScratchDrive drive{"vuriduz-recorder-"};
  RecordingPlan plan;
  plan.Format = VideoFormat::kWebm;
  plan.Directory = drive.Root();
  plan.DropWhenFull = true;
  plan.QueueLength = 1;
  std::string error;
  std::unique_ptr<Recorder> recorder = Recorder::Start(plan, &error);
  ASSERT_NE(recorder, nullptr) << error;
  EXPECT_EQ(Files(drive.Root()).size(), 1u) << "its temporary file";
  ChangingScreen screen;
  const std::vector<int16_t> sound(710, 1000);
  // Each frame is handed over at once; the encoder takes milliseconds for one.
  for (int64_t frame = 0; frame < 2000 && !recorder->Dropped(); ++frame) {
    recorder->Frame(frame, screen.Display(frame), Aspect::kSquare);
    recorder->Samples(sound.data(), sound.size());
  }
  EXPECT_TRUE(recorder->Dropped());
  recorder->Close();
  EXPECT_FALSE(recorder->Wait(&error));
  EXPECT_EQ(error, "the encoder fell behind the machine, and the recording was dropped");
  EXPECT_EQ(Files(drive.Root()), std::vector<std::string>{});
}

TEST(Recorder, OneAbandonedLeavesNothing) {
  const vuriduz::testing::ScratchDrive drive{"vuriduz-recorder-"};
  for (const VideoFormat format : {VideoFormat::kMkv, VideoFormat::kGif}) {
    RecordingPlan plan;
    plan.Format = format;
    plan.Directory = drive.Root();
    std::string error;
    std::unique_ptr<Recorder> recorder = Recorder::Start(plan, &error);
    ASSERT_NE(recorder, nullptr) << error;
    ChangingScreen screen;
    for (int64_t frame = 0; frame < 5; ++frame) {
      recorder->Frame(frame, screen.Display(frame), Aspect::kSquare);
    }
    recorder.reset();
    EXPECT_EQ(Files(drive.Root()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace host
