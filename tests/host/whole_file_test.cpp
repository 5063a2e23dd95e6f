// Files written whole or not at all: the file is the old one or the whole new one, and a
// failure leaves no temporary behind and touches nothing it was not asked to.
#include "host/whole_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/scratch_drive.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using vuriduz::testing::ScratchDrive;

// What the directory holds besides `except`, by name.
std::string Others(const fs::path& dir, const std::string& except) {
  std::string names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != except) names += name + " ";
  }
  return names;
}

TEST(WholeFile, ReplacesTheFileOrLeavesItAsItWas) {
  const struct {
    const char* name;
    void (*prepare)(const ScratchDrive& drive);
    const char* target;  // relative to the drive
    bool written;
  } cases[] = {
      {"new", [](const ScratchDrive&) {}, "out.png", true},
      {"over an old one", [](const ScratchDrive& d) { d.Write("out.png", "old"); }, "out.png",
       true},
      {"into a missing directory", [](const ScratchDrive&) {}, "none/out.png", false},
      {"over a directory", [](const ScratchDrive& d) { d.MakeDir("out.png/x"); }, "out.png", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDrive drive;
    c.prepare(drive);
    const fs::path target = drive.Path(c.target);
    std::string error;
    EXPECT_EQ(WriteFileWhole(target, "new bytes", TemporaryBeside(target), &error), c.written)
        << error;
    EXPECT_EQ(error.empty(), c.written) << error;
    if (c.written) {
      EXPECT_EQ(drive.Read(c.target), "new bytes");
    }
    // Nothing but the file itself (or what was there) beside it.
    if (fs::is_directory(target.parent_path())) {
      EXPECT_EQ(Others(target.parent_path(), target.filename().string()), "");
    }
  }
}

// A link planted at the temporary's name is not followed: its target stays as it was.
TEST(WholeFile, ALinkAtTheTemporarysNameIsNotFollowed) {
  ScratchDrive drive;
  const fs::path victim = drive.Write("victim", "mine");
  const fs::path target = drive.Path("out.png");
  const fs::path temporary = TemporaryBeside(target);
  fs::create_symlink(victim, temporary);
  std::string error;
  EXPECT_FALSE(WriteFileWhole(target, "new bytes", temporary, &error));
  EXPECT_NE(error, "");
  EXPECT_EQ(drive.Read("victim"), "mine");
  EXPECT_FALSE(fs::exists(target));
}

TEST(WholeFile, TemporariesAreNamedBesideTheFileAndNeverTwiceAlike) {
  const fs::path a = TemporaryBeside("/d/out.png"), b = TemporaryBeside("/d/out.png");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), "/d");
  EXPECT_TRUE(a.filename().string().starts_with("out.png.tmp-")) << a;
  EXPECT_TRUE(TemporaryBeside("/d/out.png", true).filename().string().starts_with(".out.png.tmp-"));
}

}  // namespace
}  // namespace host
