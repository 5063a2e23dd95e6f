// The include check on a small tree of its own: a module beside a layer it may include,
// the machine's api and the machine's inside, one include a file.
#include "tests/walls/include_walls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scratch_drive.h"

namespace vuriduz::walls {
namespace {

using vuriduz::testing::ScratchDrive;

class IncludeWallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* header : {"base/include/base/b.h", "ansi/include/ansi/a.h", "ansi/src/local.h",
                               "pc/api/pc/services.h", "pc/include/pc/machine.h"}) {
      tree_.Write(header, "#pragma once\n");
    }
  }
  IncludeRules Rules() const {
    return {tree_.Path("ansi"),
            {tree_.Path("base/include"), tree_.Path("ansi/include"), tree_.Path("pc/api")}};
  }
  ScratchDrive tree_;
};

TEST_F(IncludeWallsTest, EachIncludeIsAllowedOrReportedWithItsLine) {
  const struct {
    const char* Line;
    bool Allowed;
  } cases[] = {
      {"#include <vector>", true},
      {"#include <cstdint>", true},
      {"  #  include <map>  // spaced", true},
      {"#include \"base/b.h\"", true},
      {"#include <ansi/a.h>", true},
      {"#include \"local.h\"", true},  // beside the file
      {"#include \"pc/services.h\"", true},
      {"#include \"pc/machine.h\"", false},  // the machine's inside
      {"#include <SDL2/SDL.h>", false},
      {"#include <unistd.h>", false},           // the system's, not the standard library's
      {"#include \"shell/program.h\"", false},  // a layer above
      {"#include <local.h>", false},            // only a quoted name is looked for beside
      {"#include \"../include/ansi/a.h\"", false},
      {"#include \"../../pc/include/pc/machine.h\"", false},
      {"#include \"/usr/include/stdio.h\"", false},
      {"#include HEADER", false},
      {"// #include <SDL2/SDL.h> in a comment", true},
  };
  for (const auto& c : cases) {
    const auto file = tree_.Write("ansi/src/x.cpp", std::string("// x\n") + c.Line + "\n");
    const std::vector<std::string> findings = IncludeFindings(file, Rules());
    if (c.Allowed) {
      EXPECT_TRUE(findings.empty()) << c.Line << ": " << findings.front();
    } else {
      ASSERT_EQ(findings.size(), 1u) << c.Line;
      EXPECT_EQ(findings[0].rfind(file.string() + ":2: ", 0), 0u) << findings[0];
    }
  }
}

// Every source of the module, headers among them, in path order; other files are not
// read.
TEST_F(IncludeWallsTest, AModuleReportsEveryFileItsFindings) {
  tree_.Write("ansi/include/ansi/bad.h", "#pragma once\n#include \"pc/machine.h\"\n");
  tree_.Write("ansi/src/y.cpp", "#include <vector>\n\n#include <SDL2/SDL.h>\n");
  tree_.Write("ansi/CMakeLists.txt", "#include <SDL2/SDL.h>\n");
  const std::vector<std::string> findings = ModuleFindings(Rules());
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].rfind(tree_.Path("ansi/include/ansi/bad.h").string() + ":2: ", 0), 0u);
  EXPECT_EQ(findings[1].rfind(tree_.Path("ansi/src/y.cpp").string() + ":3: ", 0), 0u);
}

}  // namespace
}  // namespace vuriduz::walls
