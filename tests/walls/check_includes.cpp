// Checks a program module's includes against its walls.
//
//   check_includes MODULE_DIR [INCLUDE_DIR...]
//
// Prints every include the module may not make, one "FILE:LINE: why" a line, and exits
// with 1 when there is one, 2 when the module's directory cannot be read.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/walls/include_walls.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: check_includes MODULE_DIR [INCLUDE_DIR...]\n");
    return 2;
  }
  vuriduz::walls::IncludeRules rules{argv[1], {}};
  std::error_code error;
  if (!std::filesystem::is_directory(rules.Module, error)) {
    std::fprintf(stderr, "check_includes: %s is no directory\n", argv[1]);
    return 2;
  }
  for (int i = 2; i < argc; ++i) rules.IncludeDirs.emplace_back(argv[i]);
  std::vector<std::string> findings;
  try {
    findings = vuriduz::walls::ModuleFindings(rules);
  } catch (const std::filesystem::filesystem_error& e) {
    std::fprintf(stderr, "check_includes: %s\n", e.what());
    return 2;
  }
  for (const auto& finding : findings) std::printf("%s\n", finding.c_str());
  return findings.empty() ? 0 : 1;
}
