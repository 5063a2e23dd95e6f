#pragma once
// The shell's state for the whole run. The catalogue and the browser read and write
// parts of it: the fall-back directory, the file mask, the drive range, the answer.
#include <cstdint>
#include <string_view>

#include "shell/bounded_string.h"

namespace vuriduz {

// The browser's answer that ends the main loop; compared exactly.
inline constexpr std::string_view kQuitName = "*";

struct ShellState {
  BoundedString<79> StartDirectory;  // "C:\" or "C:\PATH" current at start
  uint8_t SavedVideoMode = 0;
  BoundedString<14> FileMask{"*.*"};
  BoundedString<14> SelectedName;  // a file of the current directory, or kQuitName
  char LastDrive = 'C';            // drives A: to LastDrive are listed
  int16_t Cursor = 0;              // the browser's list position
  int16_t TopIndex = 0;
};

}  // namespace vuriduz
