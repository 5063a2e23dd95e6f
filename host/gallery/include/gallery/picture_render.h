#pragma once
// One picture rendered as the viewer's loader leaves it: a fresh machine whose drive C:
// is the tree, the program's terminal and loader run on the picture's DOS name (nothing
// else of the program: no start-up, no music), and the project's rasteriser drawing
// every row loaded in the first blink phase, with the SAUCE record's iCE colours and
// letter spacing when it is followed.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/monitor.h"

namespace host::gallery {

struct RenderOptions {
  bool FollowSauce = true;
  // Each picture's share of time: a file that keeps the loader busy longer (megabytes of
  // sequences that fill no row) is an entry with an error, the rest go on.
  std::chrono::milliseconds TimeLimit{20000};
};

// A source's bytes as the DOS view gives them.
struct SourceBytes {
  int64_t Size = 0;
  uint64_t Hash = 0;          // FNV-1a, 64 bits, of every byte
  std::vector<uint8_t> Tail;  // the last kSauceTailMax bytes (all of a shorter file)
};

struct RenderedPicture {
  std::string Error;     // empty when rendered
  bool Stopped = false;  // the run was stopped while this one was under way
  SourceBytes Source;
  uint16_t RowsUsed = 0;  // as the terminal left it
  int Rows = 0;           // drawn: RowsUsed, at most 255
  bool Cut = false;       // loading stopped at 255 rows with text left
  bool Ice = false;
  int LetterSpacing = 9;
  std::optional<Aspect> RecordAspect;  // what the record asks for; the image stays square
  bool FromSauce = false;              // the settings came from the record
  int Width = 0, Height = 0;           // 720 or 640 x 16 per row
  std::vector<uint32_t> Pixels;        // 0x00RRGGBB, packed rows
};

// Only the bytes: for deciding whether a picture changed.
SourceBytes ReadSource(const std::filesystem::path& root, const std::string& dos_path,
                       const std::atomic<bool>& stop, std::chrono::milliseconds limit,
                       std::string* error);

RenderedPicture RenderPicture(const std::filesystem::path& root, const std::string& dos_path,
                              const RenderOptions& options, const std::atomic<bool>& stop);

}  // namespace host::gallery
