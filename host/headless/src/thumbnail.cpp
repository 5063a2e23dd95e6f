#include "headless/thumbnail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "headless/headless_frontend.h"
#include "host/monitor.h"
#include "host/monitor_settings.h"
#include "host/png_image.h"
#include "host/viewing.h"
#include "host/whole_file.h"
#include "pc/machine.h"
#include "pc/vga_display.h"

namespace host {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Why `path` is no file to make a thumbnail of; empty when it is one. Only asked of the
// file system, and opened without blocking: a FIFO is never opened.
std::string WhyNotArt(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "a directory, not a picture";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (st.st_size > kMaxThumbnailInput) {
    return "larger than " + std::to_string(kMaxThumbnailInput >> 20) + " MiB, not a picture";
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return {};
}

// The picture (0x00RRGGBB, width x height) fitted into size x size by area averaging;
// never made larger than it is.
MonitorImage FitInto(const MonitorImage& picture, int size) {
  const double scale = std::min(
      {1.0, static_cast<double>(size) / picture.Width, static_cast<double>(size) / picture.Height});
  MonitorImage out;
  out.Width = std::clamp(static_cast<int>(std::lround(picture.Width * scale)), 1, size);
  out.Height = std::clamp(static_cast<int>(std::lround(picture.Height * scale)), 1, size);
  out.Picture = {0, 0, out.Width, out.Height};
  out.Pixels.resize(static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height));
  ResampleArea(picture.Pixels.data(), picture.Width, picture.Height, picture.Width,
               out.Pixels.data(), out.Width, out.Height, out.Width);
  return out;
}

}  // namespace

std::optional<std::filesystem::path> ThumbnailInputPath(std::string_view input,
                                                        std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::filesystem::path> {
    *error = why;
    return std::nullopt;
  };
  const size_t scheme_end = input.find("://");
  const bool has_scheme =
      scheme_end != std::string_view::npos && input.find('/') == scheme_end + 1 && scheme_end > 0;
  if (!has_scheme) return std::filesystem::path(std::string(input));
  std::string scheme(input.substr(0, scheme_end));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "file") return fail("only file:// URIs name a local file, not " + scheme + "://");
  std::string_view rest = input.substr(scheme_end + 3);
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return fail("the URI names no path");
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") return fail("the URI names another host");
  rest.remove_prefix(slash);
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '?' || rest[i] == '#') break;  // a query or fragment is no part of a path
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    const int high = i + 2 < rest.size() ? HexDigit(rest[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(rest[i + 2]) : -1;
    if (low < 0) return fail("the URI has a bad %-escape");
    if (high == 0 && low == 0) return fail("the URI has a NUL in its path");
    path += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return std::filesystem::path(path);
}

std::vector<uint8_t> RenderThumbnail(const ThumbnailJob& job, const MonitorOptions& monitor_options,
                                     const ProgramMain& program, std::string* error) {
  const std::optional<std::filesystem::path> named = ThumbnailInputPath(job.Input, error);
  if (!named) return {};
  std::error_code ec;
  const std::filesystem::path input = std::filesystem::absolute(*named, ec);
  if (ec) {
    *error = ec.message();
    return {};
  }
  if (const std::string why = WhyNotArt(input); !why.empty()) {
    *error = why;
    return {};
  }

  // The run: the program given the picture, as `vuriduz FILE` is. Drive C: is the
  // picture's own directory, so only a long name there can need an 8.3 alias; an alias
  // that another file took meanwhile (its directory changed during the run) would show
  // that file, so the picture opened must be the input itself.
  HeadlessFrontend frontend;
  frontend.SetLimit(static_cast<pc::TimeNs>(kThumbnailLimitSeconds * pc::kNsPerSecond));
  MonitorControl monitor(monitor_options.User, monitor_options.FollowPictures);
  ViewingTracker viewing;
  pc::Machine* running = nullptr;
  bool opened_input = false, opened_other = false, loaded = false;
  viewing.OnChange = [&](ViewingChange change) {
    if (monitor.Follow(change, viewing) && running != nullptr)
      running->SetVgaOverride(monitor.Vga());
    if (change == ViewingChange::kPictureBegins) {
      std::error_code same_error;
      opened_input = std::filesystem::equivalent(viewing.Viewed()->HostPath, input, same_error);
      opened_other = opened_other || !opened_input;
    }
    // The loader closes the file when the picture is on screen, all of it or its 255 rows.
    if (change == ViewingChange::kPictureClosed) loaded = opened_input;
  };
  std::optional<MonitorImage> shown;
  // The first frame that begins with the picture loaded is the thumbnail; the run then
  // ends as Ctrl-Break ends it, at that moment.
  frontend.OnFrame = [&](int64_t frame, const pc::DisplayState& display) {
    if (!loaded || shown || !viewing.Viewed()) return;
    std::vector<uint32_t> pixels(pc::kDisplayWidth * pc::kDisplayHeight);
    pc::RenderFrame(display, pixels.data());
    const int width = pc::DisplayWidth(display);
    const Rect box = PictureAtScale(width, pc::kDisplayHeight, monitor.PictureAspect(), 1);
    shown = ShowOnMonitor(pixels.data(), width, pc::kDisplayHeight, pc::kDisplayWidth,
                          monitor.PictureAspect(), box.Width, box.Height);
    frontend.SetLimit(pc::FrameStart(frame));
  };
  pc::MachineConfig config;
  config.Root = input.parent_path();
  config.Cwd = config.Root;
  config.Arguments = {input.filename().string()};
  config.Opl2Present = false;  // a picture has no sound to make
  config.Viewing = &viewing;
  viewing.SetDirectory(config.Cwd);
  const std::unique_ptr<pc::Machine> machine = pc::MakeMachine(frontend, config);
  running = machine.get();
  machine->SetVgaOverride(monitor.Vga());
  program(machine->Program());
  if (!shown) {
    *error = opened_other ? "its directory changed while it was read: another file was opened"
                          : "the program did not show it as a picture";
    return {};
  }
  const MonitorImage thumbnail = FitInto(*shown, job.Size);
  std::string why;
  std::vector<uint8_t> png =
      EncodePng(thumbnail.Pixels.data(), thumbnail.Width, thumbnail.Height, thumbnail.Width, &why);
  if (png.empty()) *error = "cannot make the PNG: " + why;
  return png;
}

bool WriteThumbnail(const std::vector<uint8_t>& png, const std::filesystem::path& output,
                    std::string* error) {
  // A hidden temporary, so that no reader takes it for the PNG.
  return WriteFileWhole(output,
                        std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                        TemporaryBeside(output, true), error);
}

}  // namespace host
