#pragma once
// The walls of the program's modules, checked on their sources: a file may include the
// C++ standard library and headers found under the include directories it is allowed,
// nothing else, and never by a path that climbs out of a directory.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vuriduz::walls {

// Whether `name` is a header of the C++ standard library (its C headers among them).
bool IsStandardHeader(std::string_view name);

// What a module may include besides the standard library: its own directory (a quoted
// name beside the including file), and the include directories of its layers.
struct IncludeRules {
  std::filesystem::path Module;
  std::vector<std::filesystem::path> IncludeDirs;
};

// "FILE:LINE: why" for every include of `file` the rules do not allow.
std::vector<std::string> IncludeFindings(const std::filesystem::path& file,
                                         const IncludeRules& rules);

// The findings of every C++ source and header under the module's directory, in path order.
std::vector<std::string> ModuleFindings(const IncludeRules& rules);

}  // namespace vuriduz::walls
