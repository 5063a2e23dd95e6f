#pragma once
// One whole run of a program on a headless machine, as vuriduz-headless does it: the
// options, the run, and what it leaves behind (dumps, screens, images, port log, sound,
// a video of it all).
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "headless/key_script.h"
#include "host/monitor_options.h"

namespace pc {
class Services;
}  // namespace pc

namespace host {

struct FrameFile {
  int64_t Frame;
  std::filesystem::path File;
};

// --thumbnail SIZE INPUT OUTPUT (thumbnail.h): no run of the program's own, no other
// output.
struct ThumbnailJob {
  int Size = 0;       // the PNG fits in SIZE x SIZE pixels
  std::string Input;  // a path or a file:// URI
  std::filesystem::path Output;
  friend bool operator==(const ThumbnailJob&, const ThumbnailJob&) = default;
};

struct HeadlessOptions {
  std::filesystem::path Root = "/";
  std::filesystem::path Cwd;  // empty: the process's current directory
  std::vector<ScriptedKey> Keys;
  std::vector<FrameFile> Dumps;    // 65,536 bytes of video memory
  std::vector<FrameFile> Screens;  // 25 rows of UTF-8 text
  std::vector<FrameFile> Images;   // PNG for a name ending in .png, binary PPM otherwise
  std::filesystem::path PortsFile;
  std::filesystem::path WavFile;
  std::filesystem::path VgmFile;  // the run's OPL2 writes
  // --video: every frame of the run and its sound, in the format of the name's ending
  // (.mkv, .webm, .mp4, .png, .gif), the pictures as --image makes them.
  std::filesystem::path VideoFile;
  std::string VgmTitle;               // its title, in CP437: the music's own description
  std::filesystem::path PlayVgmFile;  // no program run: this file played into WavFile
  bool NoOpl = false;
  double LimitSeconds = 3600;
  // --baud: the line speed the viewed file arrives at; 0 at once.
  uint32_t Baud = 0;
  // The monitor: --ice, --dots, --aspect, and whether a viewed picture's SAUCE record
  // may change them for its viewing (--sauce-settings). A run of a script or a test shows
  // what its options say unless it asks for the records too: off here, where the
  // viewer's default is on.
  MonitorOptions Monitor{.FollowPictures = false};
  // The images' size: the picture at ImageScale, or a box of ImageBox pixels that the
  // picture is placed in as a window of that size would show it (--scale, --size).
  int ImageScale = 1;
  int ImageBoxWidth = 0, ImageBoxHeight = 0;  // 0: no box
  std::vector<std::string> Arguments;
  std::optional<ThumbnailJob> Thumbnail;
  bool Help = false;     // --help: the usage, and no run
  bool Version = false;  // --version: the version, and no run
};

// Parses vuriduz-headless's command line (without the program name). On an error it
// returns false with a one-line message in *error. --help and --version end the parse.
bool ParseHeadlessArgs(const std::vector<std::string>& args, HeadlessOptions& options,
                       std::string* error);
std::string HeadlessUsage();
// --version's text: "vuriduz-headless 0.1.0", then the font the machine carries.
std::string HeadlessVersionText();
// `text` with its line ends turned into blanks, so a message stays one line.
std::string OneLine(std::string_view text);

// The program as the runner starts it: given the machine, it runs to its end and
// returns the exit code.
using ProgramMain = std::function<int(pc::Services&)>;

// Runs the program, writes every requested file and prints the last screen's text to
// `out`. Returns the program's exit code, or 2 for a failure of the runner's own, each
// told in one line on `errors`: the current directory can't be read (without Cwd), an
// output can't be created (checked before the run, which then does not happen), an
// output or `out` fails while written, a video of an unknown ending or whose encoder is
// missing (no run). With PlayVgmFile it plays that file instead: 0,
// or 2 after one line on `errors` and nothing written.
int RunHeadless(const HeadlessOptions& options, const ProgramMain& program, std::ostream& out,
                std::ostream& errors);

}  // namespace host
