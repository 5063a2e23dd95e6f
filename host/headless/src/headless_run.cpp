#include "headless/headless_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>

#include "headless/headless_frontend.h"
#include "headless/vgm_reader.h"
#include "headless/vgm_writer.h"
#include "headless/wav_writer.h"
#include "host/line_speed.h"
#include "host/live_options.h"
#include "host/monitor.h"
#include "host/png_image.h"
#include "host/screen_text.h"
#include "host/screenshot.h"
#include "host/version.h"
#include "pc/machine.h"
#include "pc/sound_format.h"
#include "pc/vga_display.h"
#include "record/recorder.h"

namespace host {

namespace {

const char kUsage[] =
    "usage: vuriduz-headless [OPTIONS] [--] [ARGUMENT...]\n"
    "  --root DIR             host directory that is drive C: (default /)\n"
    "  --cwd DIR              host directory current at start (default: the current one)\n"
    "  --keys SCRIPT          keys typed during the run\n"
    "  --dump FRAME:FILE      video memory when frame FRAME begins\n"
    "  --screen FRAME:FILE    the 25 rows shown in frame FRAME, as UTF-8 text\n"
    "  --image FRAME:FILE     the picture of frame FRAME: PNG for a FILE ending in .png,\n"
    "                         binary PPM otherwise\n"
    "  --scale N              images at N times the picture's size (1-8, default 1)\n"
    "  --size WxH             images of W x H pixels, the picture placed as a window shows it\n"
    "  --ports FILE           every port write: <microseconds>.<3 digits> <port> <value>\n"
    "  --wav FILE             the sound of the run, 16-bit mono, 49,716 Hz\n"
    "  --video FILE           every frame of the run with its sound, 70.086 frames a second,\n"
    "                         the pictures as --image makes them: .mkv lossless (FFV1,\n"
    "                         FLAC), .webm (VP9, Opus), .mp4 (H.264, AAC); .png (animated)\n"
    "                         and .gif without sound, each distinct picture once\n"
    "  --vgm FILE             the run's OPL2 register writes as a VGM 1.51 file\n"
    "  --play-vgm FILE        no program run: the file's YM3812 played into --wav's file\n"
    "  --no-opl               no OPL2 chip at 388h\n"
    "  --limit SECONDS        virtual seconds after which the run ends as Ctrl-Break does\n"
    "  --baud N               the viewed file arrives at N baud, N / 10 bytes a second\n"
    "                         (1-100000000; default: at once)\n"
    "  --thumbnail SIZE INPUT OUTPUT\n"
    "                         no run: INPUT's first screen as a PNG of at most SIZE x SIZE\n"
    "                         pixels (1-8192), as a file manager asks for it; INPUT a path\n"
    "                         or a file:// URI; the SAUCE record is followed unless\n"
    "                         --sauce-settings off\n";

}  // namespace

std::string HeadlessUsage() {
  return std::string(kUsage) + MonitorOptionsHelp(HeadlessOptions{}.Monitor.FollowPictures) +
         "                         (--aspect stretch needs --size: it fills that box)\n"
         "  --help                 this text\n"
         "  --version              the version\n";
}

std::string HeadlessVersionText() {
  return VersionText("vuriduz-headless");
}

std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

namespace {

bool ParseFrameFile(const std::string& value, FrameFile& out) {
  const size_t colon = value.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == value.size()) return false;
  int64_t frame = 0;
  const char* end = value.data() + colon;
  const auto [ptr, ec] = std::from_chars(value.data(), end, frame);
  if (ec != std::errc() || ptr != end || frame < 0) return false;
  out = {frame, value.substr(colon + 1)};
  return true;
}

// Whether `path` can be written, made (empty) when it does not exist yet; an existing
// file keeps its bytes until the run writes it. A device or a FIFO is only asked: opening
// one here could block or use it up.
bool CanWrite(const std::filesystem::path& path, std::string* why, bool* created) {
  *created = false;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // Anything but a file would be written as the run goes, and a FIFO nobody reads holds
    // the run past its limit: only /dev/null, which takes everything at once, is one.
    struct stat null {};
    if (S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 && st.st_rdev == null.st_rdev)
      return true;
    *why = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    return false;
  }
  const bool existed = ::access(path.c_str(), F_OK) == 0;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  ::close(fd);
  *created = !existed;
  return true;
}

bool WriteFile(const std::filesystem::path& path, const void* data, size_t size) {
  std::ofstream file(path, std::ios::binary);
  file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(file);
}

std::string ScreenFileText(const pc::DisplayState& display) {
  std::string text;
  for (const std::string& row : host::ScreenText(display)) {
    text += row;
    text += '\n';
  }
  return text;
}

bool IsPngName(const std::filesystem::path& path) {
  std::string ending = path.extension().string();
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ending == ".png";
}

// The images' box: the one asked for, or the picture at their scale.
Rect ImageBox(const pc::DisplayState& display, const HeadlessOptions& options, Aspect aspect) {
  if (options.ImageBoxWidth != 0) return {0, 0, options.ImageBoxWidth, options.ImageBoxHeight};
  return PictureAtScale(pc::DisplayWidth(display), pc::kDisplayHeight, aspect, options.ImageScale);
}

// The frame as the monitor shows it, at the images' scale or in their box.
MonitorImage MonitorPicture(const pc::DisplayState& display, const HeadlessOptions& options,
                            Aspect aspect) {
  std::vector<uint32_t> frame(pc::kDisplayWidth * pc::kDisplayHeight);
  pc::RenderFrame(display, frame.data());
  const Rect box = ImageBox(display, options, aspect);
  return ShowOnMonitor(frame.data(), pc::DisplayWidth(display), pc::kDisplayHeight,
                       pc::kDisplayWidth, aspect, box.Width, box.Height);
}

std::vector<uint8_t> PpmImage(const MonitorImage& picture) {
  const std::string header =
      "P6\n" + std::to_string(picture.Width) + " " + std::to_string(picture.Height) + "\n255\n";
  std::vector<uint8_t> image(header.begin(), header.end());
  image.reserve(image.size() + picture.Pixels.size() * 3);
  for (const uint32_t p : picture.Pixels) {
    image.push_back(static_cast<uint8_t>(p >> 16));
    image.push_back(static_cast<uint8_t>(p >> 8));
    image.push_back(static_cast<uint8_t>(p));
  }
  return image;
}

// A whole number from `low` to `high`, and nothing after it.
bool ParseNumber(std::string_view text, int low, int high, int& out) {
  int value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size() || value < low || value > high) {
    return false;
  }
  out = value;
  return true;
}

constexpr int kMaxImageScale = 8, kMaxImageSide = 8192;

// --play-vgm: the whole file is read and checked before the WAV file is made.
int PlayVgmFile(const HeadlessOptions& options, std::ostream& errors) {
  const std::string name = "vuriduz-headless: " + options.PlayVgmFile.string() + ": ";
  const auto max_samples = static_cast<uint64_t>(options.LimitSeconds * kVgmSampleRate);
  VgmTune tune;
  std::string error;
  if (!LoadVgm(options.PlayVgmFile, max_samples, tune, &error)) {
    errors << name << error << "\n";
    return 2;
  }
  for (const std::string& warning : tune.Warnings) errors << name << warning << "\n";
  WavWriter wav(options.WavFile, pc::kSampleRate);
  if (wav.Ok()) PlayVgm(tune, [&](const int16_t* s, size_t n) { wav.Append(s, n); });
  if (!wav.Finish()) {
    errors << "vuriduz-headless: cannot write " << options.WavFile.string() << "\n";
    return 2;
  }
  return 0;
}

// The recording of --video, started before the program runs: its pictures keep the size
// of the first frame's image (or --size's box) for the whole run.
std::unique_ptr<Recorder> StartVideo(const HeadlessOptions& options, const pc::DisplayState& first,
                                     Aspect aspect, std::ostream& errors) {
  RecordingPlan plan;
  plan.Format = *VideoFormatOf(options.VideoFile);
  plan.Directory = options.VideoFile.parent_path();
  Rect box{0, 0, options.ImageBoxWidth, options.ImageBoxHeight};
  if (box.Width == 0) {
    box = PictureAtScale(pc::DisplayWidth(first), pc::kDisplayHeight, aspect, options.ImageScale);
  }
  plan.Width = box.Width;
  plan.Height = box.Height;
  plan.Sound = HasSound(plan.Format);
  plan.HalfChroma = HalfChromaKeepsPicture(pc::DisplayWidth(first), aspect, box.Width, box.Height);
  plan.DropWhenFull = false;  // virtual time waits for the encoder
  std::string error;
  std::unique_ptr<Recorder> recorder = Recorder::Start(plan, &error);
  if (!recorder) {
    errors << "vuriduz-headless: cannot write " << options.VideoFile.string() << ": "
           << OneLine(error) << "\n";
  }
  return recorder;
}

}  // namespace

bool ParseHeadlessArgs(const std::vector<std::string>& args, HeadlessOptions& options,
                       std::string* error) {
  auto fail = [&](const std::string& message) {
    if (error) *error = OneLine(message);  // it may echo what was typed
    return false;
  };
  size_t i = 0;
  std::string key_script;
  auto value = [&](std::string& out) {
    if (i + 1 >= args.size()) return false;
    out = args[++i];
    return true;
  };
  bool follow_said = false;  // --sauce-settings given: a thumbnail follows records otherwise
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string v;
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg.substr(0, 2) != "--") break;
    if (arg == "--no-opl") {
      options.NoOpl = true;
      continue;
    }
    const MonitorOptionKind monitor = MonitorOptionOf(arg);
    if (monitor == MonitorOptionKind::kFlag) {
      ParseMonitorOption(arg, "", options.Monitor, nullptr);
      continue;
    }
    if (arg == "--help" || arg == "--version") {
      (arg == "--help" ? options.Help : options.Version) = true;
      return true;
    }
    if (arg == "--thumbnail") {
      if (i + 3 >= args.size()) return fail("--thumbnail needs SIZE INPUT OUTPUT");
      ThumbnailJob job;
      if (!ParseNumber(args[i + 1], 1, kMaxImageSide, job.Size)) {
        return fail("--thumbnail wants a SIZE from 1 to 8192, not " + args[i + 1]);
      }
      job.Input = args[i + 2];
      job.Output = args[i + 3];
      if (job.Input.empty() || job.Output.empty()) return fail("--thumbnail needs INPUT OUTPUT");
      options.Thumbnail = job;
      i += 3;
      continue;
    }
    if (arg == "--sauce-settings") follow_said = true;
    static constexpr std::string_view kWithValue[] = {
        "--root", "--cwd",      "--keys",  "--dump",  "--screen", "--image", "--ports", "--wav",
        "--vgm",  "--play-vgm", "--limit", "--scale", "--size",   "--baud",  "--video"};
    if (monitor == MonitorOptionKind::kNone &&
        std::find(std::begin(kWithValue), std::end(kWithValue), arg) == std::end(kWithValue)) {
      return fail("unknown option " + arg);
    }
    if (!value(v)) return fail(arg + " needs a value");
    FrameFile frame_file;
    if (monitor == MonitorOptionKind::kWithValue) {
      std::string message;
      if (!ParseMonitorOption(arg, v, options.Monitor, &message)) return fail(message);
    } else if (arg == "--root") {
      options.Root = v;
    } else if (arg == "--cwd") {
      options.Cwd = v;
    } else if (arg == "--keys") {
      // Several scripts are one, run one after the other: a wait that ends one holds
      // before the next one's first key.
      key_script += key_script.empty() ? v : " " + v;
    } else if (arg == "--dump" || arg == "--screen" || arg == "--image") {
      if (!ParseFrameFile(v, frame_file)) return fail(arg + " wants FRAME:FILE, not " + v);
      (arg == "--dump"     ? options.Dumps
       : arg == "--screen" ? options.Screens
                           : options.Images)
          .push_back(frame_file);
    } else if (arg == "--ports") {
      options.PortsFile = v;
    } else if (arg == "--wav") {
      options.WavFile = v;
    } else if (arg == "--video") {
      if (!VideoFormatOf(v)) {
        return fail("--video wants a name ending in " + VideoEndingsText() + ", not " + v);
      }
      options.VideoFile = v;
    } else if (arg == "--vgm") {
      options.VgmFile = v;
    } else if (arg == "--play-vgm") {
      options.PlayVgmFile = v;
    } else if (arg == "--limit") {
      char* end = nullptr;
      const double seconds = std::strtod(v.c_str(), &end);
      if (end == v.c_str() || *end != 0 || !(seconds > 0) || seconds > 1e7) {
        return fail("--limit wants a number of seconds, not " + v);
      }
      options.LimitSeconds = seconds;
    } else if (arg == "--baud") {
      std::string message;
      if (!ParseBaud(v, options.Baud, &message)) return fail(message);
    } else if (arg == "--scale") {
      if (!ParseNumber(v, 1, kMaxImageScale, options.ImageScale)) {
        return fail("--scale wants a whole number from 1 to 8, not " + v);
      }
    } else if (arg == "--size") {
      const size_t x = v.find('x');
      if (x == std::string::npos ||
          !ParseNumber(std::string_view(v).substr(0, x), 1, kMaxImageSide, options.ImageBoxWidth) ||
          !ParseNumber(std::string_view(v).substr(x + 1), 1, kMaxImageSide,
                       options.ImageBoxHeight)) {
        return fail("--size wants WIDTHxHEIGHT, each 1 to 8192, not " + v);
      }
    }
  }
  if (std::string message; !ParseKeyScript(key_script, options.Keys, &message)) {
    return fail(message);
  }
  options.Arguments.assign(args.begin() + static_cast<std::ptrdiff_t>(std::min(i, args.size())),
                           args.end());
  if (options.Thumbnail) {
    // A thumbnail is the one thing such a run makes.
    const HeadlessOptions plain;
    if (!options.Keys.empty() || !options.Dumps.empty() || !options.Screens.empty() ||
        !options.Images.empty() || !options.PortsFile.empty() || !options.WavFile.empty() ||
        !options.VgmFile.empty() || !options.PlayVgmFile.empty() || !options.Arguments.empty() ||
        options.ImageScale != plain.ImageScale || options.ImageBoxWidth > 0) {
      return fail("--thumbnail goes with the monitor options alone");
    }
    if (options.Monitor.User.PictureAspect == Aspect::kStretch) {
      return fail("--aspect stretch has no box to fill in a thumbnail");
    }
    if (!follow_said) options.Monitor.FollowPictures = true;
    return true;
  }
  if (!options.PlayVgmFile.empty() && options.WavFile.empty()) {
    return fail("--play-vgm needs --wav FILE");
  }
  if (!options.PlayVgmFile.empty() && !options.VideoFile.empty()) {
    return fail("--video records a run, and --play-vgm makes none");
  }
  const bool box = options.ImageBoxWidth > 0;
  if (box && options.ImageScale != 1) return fail("--scale and --size do not go together");
  if (options.Monitor.User.PictureAspect == Aspect::kStretch && !box) {
    return fail("--aspect stretch needs --size WxH: a picture has no box to fill");
  }
  return true;
}

int RunHeadless(const HeadlessOptions& options, const ProgramMain& program, std::ostream& out,
                std::ostream& errors) {
  if (!options.PlayVgmFile.empty()) return PlayVgmFile(options, errors);

  std::filesystem::path cwd = options.Cwd;
  if (cwd.empty()) {
    std::error_code ec;
    cwd = std::filesystem::current_path(ec);
    if (ec) {
      errors << "vuriduz-headless: the current directory can't be read (" << OneLine(ec.message())
             << "); give --cwd\n";
      return 2;
    }
  }
  std::error_code ec;
  for (const std::filesystem::path& dir : {options.Root, cwd}) {
    if (!std::filesystem::is_directory(dir, ec)) {
      errors << "vuriduz-headless: " << (dir == options.Root ? "--root " : "--cwd ") << dir.string()
             << " is no directory\n";
      return 2;
    }
  }
  // A run whose results could not be kept is not made. The files made empty here to try
  // go again when the run fails: a failed run leaves nothing behind.
  bool unwritable = false;
  std::vector<std::filesystem::path> created;
  auto check = [&](const std::filesystem::path& path) {
    std::string why;
    bool made = false;
    if (path.empty()) return;
    if (CanWrite(path, &why, &made)) {
      if (made) created.push_back(path);
      return;
    }
    errors << "vuriduz-headless: cannot write " << path.string() << ": " << why << "\n";
    unwritable = true;
  };
  auto failed = [&] {
    for (const std::filesystem::path& path : created) {
      std::error_code gone;
      if (std::filesystem::file_size(path, gone) == 0 && !gone) std::filesystem::remove(path, gone);
    }
    return 2;
  };
  for (const auto* files : {&options.Dumps, &options.Screens, &options.Images}) {
    for (const FrameFile& f : *files) check(f.File);
  }
  check(options.PortsFile);
  check(options.WavFile);
  check(options.VgmFile);
  if (unwritable) return failed();
  // The video is made under a name of its own beside the asked one and takes the asked
  // name when it is whole, so only the place is checked here, and what is under the name:
  // the rename would put the video in the place of a device, a FIFO or a link itself.
  if (!options.VideoFile.empty()) {
    struct stat st {};
    const bool there = ::lstat(options.VideoFile.c_str(), &st) == 0;
    if (there && !S_ISREG(st.st_mode)) {
      errors << "vuriduz-headless: cannot write " << options.VideoFile.string() << ": "
             << (S_ISDIR(st.st_mode) ? std::strerror(EISDIR)
                                     : "not a regular file, which a video would replace")
             << "\n";
      return failed();
    }
  }

  HeadlessFrontend frontend;
  frontend.SetKeys(options.Keys);
  frontend.SetLimit(static_cast<pc::TimeNs>(std::llround(options.LimitSeconds * 1e9)));
  // The user's monitor settings, and a viewed picture's SAUCE settings over them for the
  // length of its viewing.
  MonitorControl monitor(options.Monitor.User, options.Monitor.FollowPictures);
  ViewingTracker viewing;
  pc::Machine* running = nullptr;
  viewing.OnChange = [&](ViewingChange change) {
    if (monitor.Follow(change, viewing) && running != nullptr)
      running->SetVgaOverride(monitor.Vga());
  };

  bool write_failed = false;
  auto report = [&](const std::filesystem::path& path) {
    errors << "vuriduz-headless: cannot write " << path.string() << "\n";
    write_failed = true;
  };

  std::multimap<int64_t, const FrameFile*> dumps, screens, images;
  for (const FrameFile& f : options.Dumps) dumps.emplace(f.Frame, &f);
  for (const FrameFile& f : options.Screens) screens.emplace(f.Frame, &f);
  for (const FrameFile& f : options.Images) images.emplace(f.Frame, &f);

  auto write_frame = [&](int64_t frame, const pc::DisplayState& display, bool up_to) {
    // up_to: the run has ended, so every frame not reached gets the state as it stands.
    auto take = [&](std::multimap<int64_t, const FrameFile*>& files, auto&& write) {
      auto end = up_to ? files.end() : files.upper_bound(frame);
      for (auto it = files.begin(); it != end;) {
        if (!write(it->second->File)) report(it->second->File);
        it = files.erase(it);
      }
    };
    take(dumps, [&](const std::filesystem::path& p) {
      return WriteFile(p, display.Memory, pc::Services::kVideoMemorySize);
    });
    take(screens, [&](const std::filesystem::path& p) {
      const std::string text = ScreenFileText(display);
      return WriteFile(p, text.data(), text.size());
    });
    take(images, [&](const std::filesystem::path& p) {
      const Aspect aspect = monitor.PictureAspect();
      const Rect box = ImageBox(display, options, aspect);
      const std::vector<uint8_t> image =
          IsPngName(p) ? MonitorPng(display, aspect, box.Width, box.Height, true, nullptr)
                       : PpmImage(MonitorPicture(display, options, aspect));
      return !image.empty() && WriteFile(p, image.data(), image.size());
    });
  };

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> ports(nullptr, &std::fclose);
  if (!options.PortsFile.empty()) {
    ports.reset(std::fopen(options.PortsFile.c_str(), "w"));
    if (!ports) report(options.PortsFile);
  }
  if (ports) {
    frontend.OnPortWrite = [&](const PortWrite& w) {
      const std::string line = PortLogLine(w);
      std::fwrite(line.data(), 1, line.size(), ports.get());
    };
  }

  // Index and data writes reach the VGM file as the chip saw them, when there is one.
  VgmWriter vgm;
  if (!options.VgmFile.empty() && !options.NoOpl) {
    frontend.OnPortWrite = [&, log = std::move(frontend.OnPortWrite)](const PortWrite& w) {
      if (log) log(w);
      vgm.PortWritten(w.Time, w.Port, w.Value, w.Wide);
    };
  }

  std::unique_ptr<WavWriter> wav;
  if (!options.WavFile.empty()) {
    wav = std::make_unique<WavWriter>(options.WavFile, pc::kSampleRate);
    if (!wav->Ok()) {
      report(options.WavFile);
      wav.reset();
    }
  }
  if (wav) frontend.OnSamples = [&](const int16_t* s, size_t n) { wav->Append(s, n); };
  std::unique_ptr<Recorder> video;

  pc::MachineConfig config;
  config.Root = options.Root;
  config.Cwd = cwd;
  // A directory's name opens it, as in vuriduz.
  config.Arguments = WithDirectorySlashes(options.Arguments, cwd);
  config.Opl2Present = !options.NoOpl;
  config.Viewing = &viewing;
  const std::unique_ptr<pc::Machine> owned = pc::MakeMachine(frontend, config);
  pc::Machine& machine = *owned;
  // The monitor's settings hold from the first frame on: frame 0, which began as the
  // machine was made, is written from the machine's display with them.
  machine.SetVgaOverride(monitor.Vga());
  running = &machine;
  machine.SetLineSpeed(options.Baud);
  if (!options.VideoFile.empty()) {
    video = StartVideo(options, machine.CurrentDisplay(), monitor.PictureAspect(), errors);
    if (!video) return failed();
    if (video && HasSound(*VideoFormatOf(options.VideoFile))) {
      frontend.OnSamples = [&, wav_samples = std::move(frontend.OnSamples)](const int16_t* s,
                                                                            size_t n) {
        if (wav_samples) wav_samples(s, n);
        video->Samples(s, n);
      };
    }
  }
  frontend.OnFrame = [&](int64_t frame, const pc::DisplayState& display) {
    if (!dumps.empty() || !screens.empty() || !images.empty()) write_frame(frame, display, false);
    if (video) video->Frame(frame, display, monitor.PictureAspect());
  };
  frontend.OnFrame(0, machine.CurrentDisplay());

  const int code = program(machine.Program());

  machine.FinishSound();
  write_frame(machine.FramesBegun(), machine.CurrentDisplay(), true);
  if (video) {
    // The frame in progress as the run ends, as --image of that frame has it.
    video->Frame(machine.FramesBegun(), machine.CurrentDisplay(), monitor.PictureAspect());
    std::string error;
    if (!video->FinishAs(options.VideoFile, &error)) {
      errors << "vuriduz-headless: cannot write " << options.VideoFile.string() << ": "
             << OneLine(error) << "\n";
      write_failed = true;
    }
  }
  if (wav && !wav->Finish()) report(options.WavFile);
  if (ports && std::fflush(ports.get()) != 0) report(options.PortsFile);
  if (!options.VgmFile.empty()) {
    std::string error;
    const std::vector<uint8_t> file = vgm.File(machine.Now(), Gd3Text(options.VgmTitle), &error);
    if (!error.empty()) {
      errors << "vuriduz-headless: " << options.VgmFile.string() << ": " << error << "\n";
      write_failed = true;
    } else if (!WriteFile(options.VgmFile, file.data(), file.size())) {
      report(options.VgmFile);
    }
  }
  out << LastScreenText(machine.CurrentDisplay());
  out.flush();
  if (!out) {
    errors << "vuriduz-headless: cannot write the standard output\n";
    write_failed = true;
  }
  return write_failed ? failed() : code;
}

}  // namespace host
