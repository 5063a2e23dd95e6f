#pragma once
// The one version string of the project, and the font the machine carries (its licence
// asks that it be named): every executable's --version prints both. The version is
// project()'s VERSION in the top CMakeLists.txt, which names the package too.
#include <string>
#include <string_view>

namespace host {

#ifndef VURIDUZ_VERSION
#error "VURIDUZ_VERSION comes from the build (host/common/CMakeLists.txt)"
#endif
inline constexpr char kVersion[] = VURIDUZ_VERSION;

inline constexpr char kFontNotice[] =
    "font: the IBM VGA's 8x16 glyphs and 9-dot alternates, Px_IBM_VGA8 and Px_IBM_VGA9 of "
    "VileR's Ultimate Oldschool PC Font Pack (Debian's fonts-pc), CC BY-SA 4.0";

// What `program --version` prints.
inline std::string VersionText(std::string_view program) {
  return std::string(program) + " " + kVersion + "\n" + kFontNotice + "\n";
}

}  // namespace host
