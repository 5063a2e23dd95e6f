#pragma once
// vuriduz-headless --thumbnail SIZE INPUT OUTPUT, as a file manager runs it: the picture's
// first screen as the monitor shows it by the picture's SAUCE record, fitted into SIZE x
// SIZE pixels by area averaging, written as a PNG file. The picture is viewed by the
// program itself on a headless machine, as `vuriduz FILE` would show it; the frame taken
// is the first one that begins after the loader closed the file: the picture on screen.
//
// Whatever is not art fails before anything runs: a name that is no regular file (a
// FIFO, a directory, a device), one that can't be read, one larger than
// kMaxThumbnailInput, a URI of another scheme than file://. A file the program does not
// view (an archive, which it opens as a directory) fails after the run. A failure writes
// nothing: the PNG is written under a temporary name beside OUTPUT and renamed to it
// only once it is whole.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "headless/headless_run.h"

namespace host {

// The largest file taken. The largest pictures of the scene, ansimations included, are
// a few hundred KiB; the loader stops at 255 rows, and reads no more of a larger file
// than those rows take, but a file of escape sequences that never ends a row is read to
// its end: at this size that stays well within the second a file manager allows.
inline constexpr int64_t kMaxThumbnailInput = 4 << 20;

// The virtual time the program gets to begin its viewing: it does so within a tenth of
// a second; a program left in its browser is ended by Ctrl-Break here.
inline constexpr double kThumbnailLimitSeconds = 5;

// The local path a thumbnailer's input names: a path as it is, or a file:// URI (with
// an empty or "localhost" host) percent-decoded. Nothing, with the reason in *error, for
// another scheme, another host, a relative URI path, a bad or NUL escape.
std::optional<std::filesystem::path> ThumbnailInputPath(std::string_view input, std::string* error);

// The PNG file of the thumbnail (the PNG's bytes), or empty with one line in *error.
// `program` is the DOS program, run with the input as its parameter. Only the input is
// read; nothing is written.
std::vector<uint8_t> RenderThumbnail(const ThumbnailJob& job, const MonitorOptions& monitor,
                                     const ProgramMain& program, std::string* error);

// Writes `png` to `output` through a temporary file in its directory, renamed over it
// once written. False, with one line in *error and nothing left, when it fails.
bool WriteThumbnail(const std::vector<uint8_t>& png, const std::filesystem::path& output,
                    std::string* error);

}  // namespace host
