// The recordings' encoder is a module of its own, loaded on the first recording: a run
// that records nothing loads none of FFmpeg's libraries, and a recording without the
// module (or with something else under its name) fails in one line.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/scratch_drive.h"

namespace {

namespace fs = std::filesystem;

const std::string kPicture = (fs::path(VURIDUZ_SOURCE_DIR) / "art/LANDSCAP.ANS").string();

TEST(RecordModule, ARunThatRecordsNothingLoadsNoEncoderLibrary) {
  const vuriduz::testing::ScratchDrive scratch("vuriduz-libs-");
  const std::string out = scratch.Path("stdout").string(), err = scratch.Path("stderr").string();
  struct Case {
    const char* Name;
    std::vector<std::string> Words;
    std::string Made;  // a file the run writes
  };
  const Case cases[] = {
      {"headless --version", {VURIDUZ_HEADLESS_PATH, "--version"}},
      {"headless view",
       {VURIDUZ_HEADLESS_PATH, "--limit", "3", "--screen", "2:" + scratch.Path("a.txt").string(),
        kPicture},
       "a.txt"},
      {"headless png",
       {VURIDUZ_HEADLESS_PATH, "--limit", "3", "--image", "2:" + scratch.Path("a.png").string(),
        kPicture},
       "a.png"},
      {"vuriduz --version", {VURIDUZ_LIVE_PATH, "--version"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The dynamic loader names every library it opens, at start and later, on stderr.
    std::vector<std::string> words = {"/bin/sh", "-c", "LD_DEBUG=libs exec \"$@\"", "sh"};
    words.insert(words.end(), c.Words.begin(), c.Words.end());
    // (A run that --limit ends stops as Ctrl-Break stops it, with the program's status.)
    vuriduz::testing::RunToExit(words, out, err);
    const std::string opened = scratch.Read("stderr");
    ASSERT_NE(opened.find("calling init"), std::string::npos) << "no loader trace";
    if (!c.Made.empty()) {
      EXPECT_TRUE(fs::is_regular_file(scratch.Path(c.Made))) << c.Made;
    }
    for (const char* library : {"libavcodec", "libavformat", "libavutil", "libswscale",
                                "libswresample", "vuriduz-record", "libarchive"}) {
      EXPECT_EQ(opened.find(library), std::string::npos) << library;
    }
  }
}

// Where a library of the C library's dynamic loader is that is not the module: zlib's,
// which the tests link.
std::string AnotherLibrary() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&::zlibVersion), &info) == 0 || info.dli_fname == nullptr) {
    return "";
  }
  return info.dli_fname;
}

TEST(RecordModule, ARecordingFindsItBesideTheProgramOrInItsLibraryDirectoryElseFailsInOneLine) {
  const fs::path built = fs::path(VURIDUZ_HEADLESS_PATH).parent_path() / "vuriduz-record.so";
  ASSERT_TRUE(fs::exists(built));
  const std::string zlib = AnotherLibrary();
  ASSERT_FALSE(zlib.empty());
  struct Case {
    const char* Name;
    const char* Where;  // relative to the program's directory; none: no module
    std::string Module;
    const char* Message;  // after "cannot write FILE: "; empty: the recording is made
  };
  const std::string installed =
      std::string(VURIDUZ_RECORD_MODULE_FROM_BINDIR) + "/vuriduz-record.so";
  const Case cases[] = {
      {"beside the program", "vuriduz-record.so", built.string(), ""},
      {"in the library directory", installed.c_str(), built.string(), ""},
      {"absent", nullptr, "", "recordings need vuriduz-record.so: not found"},
      {"not a library", "vuriduz-record.so", "", "recordings need vuriduz-record.so: "},
      {"another library", "vuriduz-record.so", zlib, "recordings need vuriduz-record.so: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const vuriduz::testing::ScratchDrive scratch("vuriduz-module-");
    const fs::path program = scratch.Path("usr/bin/vuriduz-headless");
    fs::create_directories(program.parent_path());
    fs::copy_file(VURIDUZ_HEADLESS_PATH, program);
    fs::permissions(program, fs::perms::owner_all);
    if (c.Where != nullptr) {
      const fs::path module = (program.parent_path() / c.Where).lexically_normal();
      fs::create_directories(module.parent_path());
      if (c.Module.empty()) {
        scratch.Write(fs::relative(module, scratch.Root()).string(), "not an ELF file\n");
      } else {
        fs::copy_file(c.Module, module);
      }
    }
    const std::string video = scratch.Path("out.mkv").string();
    const int status = vuriduz::testing::RunToExit(
        {program.string(), "--limit", "3", "--video", video, kPicture},
        scratch.Path("stdout").string(), scratch.Path("stderr").string());
    const std::string message = scratch.Read("stderr");
    if (c.Message[0] == '\0') {
      EXPECT_EQ(message, "");
      EXPECT_TRUE(fs::is_regular_file(video));
      continue;
    }
    EXPECT_EQ(status, 2);
    const std::string start = "vuriduz-headless: cannot write " + video + ": " + c.Message;
    EXPECT_EQ(message.substr(0, start.size()), start) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_FALSE(fs::exists(video));
  }
}

}  // namespace
