#include "tests/walls/include_walls.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <regex>

namespace vuriduz::walls {

namespace fs = std::filesystem;

namespace {

// The headers of the C++20/23 library, the <cname> C headers and their <name.h> forms.
constexpr std::array kStandardHeaders = {
    "algorithm", "any", "array", "atomic", "barrier", "bit", "bitset", "charconv", "chrono",
    "codecvt", "compare", "complex", "concepts", "condition_variable", "coroutine", "deque",
    "exception", "execution", "expected", "filesystem", "format", "forward_list", "fstream",
    "functional", "future", "generator", "initializer_list", "iomanip", "ios", "iosfwd", "iostream",
    "istream", "iterator", "latch", "limits", "list", "locale", "map", "mdspan", "memory",
    "memory_resource", "mutex", "new", "numbers", "numeric", "optional", "ostream", "print",
    "queue", "random", "ranges", "ratio", "regex", "scoped_allocator", "semaphore", "set",
    "shared_mutex", "source_location", "span", "spanstream", "sstream", "stack", "stacktrace",
    "stdexcept", "stdfloat", "stop_token", "streambuf", "string", "string_view", "strstream",
    "syncstream", "system_error", "thread", "tuple", "type_traits", "typeindex", "typeinfo",
    "unordered_map", "unordered_set", "utility", "valarray", "variant", "vector", "version",
    // The C library.
    "cassert", "cctype", "cerrno", "cfenv", "cfloat", "cinttypes", "climits", "clocale", "cmath",
    "csetjmp", "csignal", "cstdarg", "cstddef", "cstdint", "cstdio", "cstdlib", "cstring", "ctime",
    "cuchar", "cwchar", "cwctype", "assert.h", "ctype.h", "errno.h", "fenv.h", "float.h",
    "inttypes.h", "limits.h", "locale.h", "math.h", "setjmp.h", "signal.h", "stdarg.h", "stddef.h",
    "stdint.h", "stdio.h", "stdlib.h", "string.h", "time.h", "uchar.h", "wchar.h", "wctype.h"};

bool ClimbsOut(const fs::path& name) {
  return std::any_of(name.begin(), name.end(), [](const fs::path& part) { return part == ".."; });
}

bool Inside(const fs::path& path, const fs::path& dir) {
  const fs::path relative =
      fs::weakly_canonical(path).lexically_relative(fs::weakly_canonical(dir));
  return !relative.empty() && !ClimbsOut(relative);
}

bool IsSource(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".inc";
}

}  // namespace

bool IsStandardHeader(std::string_view name) {
  return std::find(kStandardHeaders.begin(), kStandardHeaders.end(), name) !=
         kStandardHeaders.end();
}

std::vector<std::string> IncludeFindings(const fs::path& file, const IncludeRules& rules) {
  // An include directive, with its name's brackets or quotes; anything else after
  // "#include" (a macro) cannot be checked and is a finding too.
  static const std::regex kInclude(R"(^\s*#\s*include\b\s*(.*)$)");
  static const std::regex kName(R"(^([<"])([^>"]*)[>"])");
  std::vector<std::string> findings;
  std::ifstream in(file);
  if (!in) return {file.string() + ":0: cannot be read"};
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::smatch include, name;
    if (!std::regex_match(line, include, kInclude)) continue;
    const std::string rest = include[1];
    const std::string where = file.string() + ":" + std::to_string(number) + ": ";
    if (!std::regex_search(rest, name, kName)) {
      findings.push_back(where + "an include that names no header: " + rest);
      continue;
    }
    const fs::path header = name[2].str();
    const bool quoted = name[1] == "\"";
    if (ClimbsOut(header) || header.is_absolute()) {
      findings.push_back(where + "includes " + header.string() +
                         " by a path of its own: include a header by its layer's name");
      continue;
    }
    if (IsStandardHeader(header.string())) continue;
    // A quoted name beside the including file, as the compiler looks first.
    if (quoted && fs::exists(file.parent_path() / header) &&
        Inside(file.parent_path() / header, rules.Module)) {
      continue;
    }
    const bool allowed = std::any_of(rules.IncludeDirs.begin(), rules.IncludeDirs.end(),
                                     [&](const fs::path& dir) { return fs::exists(dir / header); });
    if (!allowed) {
      findings.push_back(where + "includes " + header.string() +
                         ", which is neither the standard library nor a header of its layers, "
                         "data/ or pc/api");
    }
  }
  return findings;
}

std::vector<std::string> ModuleFindings(const IncludeRules& rules) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(rules.Module)) {
    if (entry.is_regular_file() && IsSource(entry.path())) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> findings;
  for (const fs::path& file : files) {
    for (std::string& finding : IncludeFindings(file, rules))
      findings.push_back(std::move(finding));
  }
  return findings;
}

}  // namespace vuriduz::walls
