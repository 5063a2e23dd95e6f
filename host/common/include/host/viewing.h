#pragma once
// What the program shows, followed from the machine's viewing events. A picture is viewed
// from the moment its text file is opened until the program draws a screen of its own
// again through the console (the browser does, the viewer never does) or begins a
// directory search; its directory is shown otherwise. The DOS view has no call of its own
// for a viewer's return to a list it kept, so the console's first use after a viewing is
// that moment: the event is the machine's, not a guess at the program's state.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "pc/viewing_observer.h"

namespace host {

enum class ViewingChange : uint8_t {
  kPictureBegins,  // a text file was opened
  kPictureClosed,  // ... and closed, read to its end or not
  kPictureEnds,    // the program shows its own screen again
  kDirectory,      // a search in another directory
  kListed,         // the program shows what its searches found (DirectoryCut)
};

class ViewingTracker final : public pc::ViewingObserver {
 public:
  struct Picture {
    std::filesystem::path HostPath;
    std::vector<uint8_t> Tail;  // its last 128 bytes (all of a shorter file): the SAUCE record
    bool Closed = false;        // the program has closed it
    bool ReadToEnd = false;     // ... after reading it to its end
  };

  // Told after each change.
  std::function<void(ViewingChange)> OnChange;

  // Where the program starts: its directory until the first search says otherwise.
  void SetDirectory(const std::filesystem::path& directory) { directory_ = directory; }

  void TextFileOpened(const std::filesystem::path& host_path, pc::FileView& bytes) override;
  void TextFileClosed(bool read_to_end) override;
  void DirectorySearchBegun(const std::filesystem::path& place,
                            const pc::DirectorySearch& search) override;
  void ConsoleDrawn() override;

  // The picture being viewed, if one is.
  const std::optional<Picture>& Viewed() const { return viewed_; }
  // The directory last searched (or the start directory).
  const std::filesystem::path& Directory() const { return directory_; }
  // What a title names: the viewed picture, or the directory.
  const std::filesystem::path& Place() const { return viewed_ ? viewed_->HostPath : directory_; }

  // How much of the directory the program's list holds, when its searches there were left
  // before their ends (a list with room for fewer entries than the directory has): the
  // directories from its last search for them, the files from its last search for files
  // only. Nothing when it read every entry.
  struct Count {
    uint32_t Listed = 0, Total = 0;
    friend bool operator==(const Count&, const Count&) = default;
  };
  std::optional<Count> DirectoryCut() const;

 private:
  void Changed(ViewingChange change) {
    if (OnChange) OnChange(change);
  }

  std::optional<Picture> viewed_;
  std::filesystem::path directory_;
  // The search before the last one in the same directory, as it ended, and the last one
  // as the DOS view keeps it.
  std::optional<pc::DirectorySearch> previous_;
  const pc::DirectorySearch* search_ = nullptr;
  bool listed_ = true;  // the console has drawn since the last search
};

}  // namespace host
