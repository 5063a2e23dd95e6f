#pragma once
// The title every live front-end shows (the window's, the terminal's, the page's): what
// the program shows, and what it cannot show of it — a picture cut at the loader's row
// limit, a directory with more entries than the program's list holds — the line speed
// while one is set, and a recording while one is made.
#include <cstdint>
#include <filesystem>
#include <string>

#include "host/viewing.h"

namespace host {

struct TitleFacts {
  uint32_t Baud = 0;       // the line speed, 0 when off
  bool Paced = false;      // a file is arriving at it now
  bool Recording = false;  // Shift+F2 records
  std::string Notice;      // a front-end's own word, last ("the top 24 rows")
};

// "Vuriduz — NAME — the first 255 rows — 2400 baud, F9: all at once — recording
// (Shift+F2 stops)": NAME is a viewed
// picture's name (inside a pack, from the outermost pack on: PACK.ZIP/PIECE.ANS) or the
// directory's path; the name's bytes that are no UTF-8 show as U+FFFD.
std::string ViewingTitle(const ViewingTracker& viewing, const TitleFacts& facts);

// The part of a viewed picture's host path a title names: from its first component that
// is no host directory (a pack) on, or its file name.
std::filesystem::path PictureName(const std::filesystem::path& host_path);

}  // namespace host
