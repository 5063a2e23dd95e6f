#pragma once
// What the program is viewing, as the machine's DOS view and console see it: the events a
// host can tell without guessing at the program's state. A front-end's monitor (a
// picture's SAUCE settings), its title and its recordings follow them; the machine keeps
// nothing of a viewing itself. Called on the program's thread, inside the DOS or console
// call that causes them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace pc {

// A read-only look at the bytes of a file the program has open, beside the program's own
// reads, which it leaves as they are. A member of a pack gives its own bytes.
class FileView {
 public:
  virtual ~FileView() = default;
  // The size in bytes; nothing when the end can't be found.
  virtual std::optional<int64_t> Size() = 0;
  // Up to `count` bytes from `position`.
  virtual size_t ReadAt(int64_t position, uint8_t* buffer, size_t count) = 0;
};

// A directory search as far as the program has read it: what a list the program builds
// from its searches holds of the directory. The DOS view keeps it up to date as the
// program reads on, until the next search begins.
struct DirectorySearch {
  bool Directories = false;  // the search asked for directories too, not only files
  uint32_t DirectoriesFound = 0, FilesFound = 0;    // the entries it matched ("." left out)
  uint32_t DirectoriesHanded = 0, FilesHanded = 0;  // ... and handed to the program so far
  bool Finished = false;                            // the program read it to its end
};

class ViewingObserver {
 public:
  virtual ~ViewingObserver() = default;

  // A file was opened to be read as text: `host_path` is its host path (for a member of a
  // pack, the pack's path followed by the member's). `bytes` is valid during the call.
  virtual void TextFileOpened(const std::filesystem::path& /*host_path*/, FileView& /*bytes*/) {}
  // That file was closed: `read_to_end` when the program's reads had reached its end (the
  // end of the file, or the 1Ah that ends a DOS text), false when it stopped before.
  virtual void TextFileClosed(bool /*read_to_end*/) {}
  // A directory search began in `place`: the DOS view's current directory as a host path
  // (inside a pack, the pack's path followed by the directories' names in it). `search`
  // stays valid while the machine lives and follows the search as the program reads it.
  virtual void DirectorySearchBegun(const std::filesystem::path& /*place*/,
                                    const DirectorySearch& /*search*/) {}
  // The program wrote through the console or moved its write position: it is drawing a
  // screen of its own. A picture goes into video memory without the console.
  virtual void ConsoleDrawn() {}
};

}  // namespace pc
