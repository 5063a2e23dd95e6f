#pragma once
// The one version string of the project, and the font the machine carries (its licence
// asks that it be named): every executable's --version prints both.
#include <string>
#include <string_view>

namespace host {

inline constexpr char kVersion[] = "0.1.0";

inline constexpr char kFontNotice[] =
    "font: the IBM VGA's 8x16 glyphs and 9-dot alternates, Px_IBM_VGA8 and Px_IBM_VGA9 of "
    "VileR's Ultimate Oldschool PC Font Pack (Debian's fonts-pc), CC BY-SA 4.0";

// What `program --version` prints.
inline std::string VersionText(std::string_view program) {
  return std::string(program) + " " + kVersion + "\n" + kFontNotice + "\n";
}

}  // namespace host
