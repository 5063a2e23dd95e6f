// vuriduz: the program on the live machine — in a window when there is a display, in
// the terminal it was started from otherwise. The front-end's options come first; every
// other argument goes to the program's command tail; drive C: is the file system root.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/cp437.h"
#include "host/live_options.h"
#include "host/screenshot.h"
#include "host/terminal_text.h"
#include "host/version.h"
#include "pc/machine.h"
#include "record/live_recording.h"
#include "shell/program.h"
#include "term/terminal_frontend.h"
#include "term/terminal_signals.h"
#if VURIDUZ_HAVE_SDL
#include "audio/sdl_audio.h"
#include "sdl/sdl_frontend.h"
#endif

namespace {

constexpr int kFailure = 2;
// What is said after the run goes to a terminal that may read nothing (a stalled pane):
// it gets this long, then the process ends all the same.
constexpr int kLastWordsMs = 250;

void Say(const std::string& text) {
  host::WriteOrGiveUp(STDERR_FILENO, text, kLastWordsMs);
}

int NoTerminal() {
  std::fprintf(stderr,
               "vuriduz: no display for a window, and standard input is no terminal: "
               "nothing to show the pictures on\n");
  return kFailure;
}

pc::MachineConfig ConfigFrom(const std::vector<std::string>& arguments) {
  pc::MachineConfig config;
  config.Root = "/";
  std::error_code error;
  config.Cwd = std::filesystem::current_path(error);
  config.Arguments = host::WithDirectorySlashes(arguments, config.Cwd);
  return config;
}

// The sound device, when this build has one: both front-ends play through it.
struct Sound {
#if VURIDUZ_HAVE_SDL
  host::SdlAudio Device;
  bool Open(host::LiveFrontend& frontend) {
    const bool open = Device.Open();
    if (open) frontend.SetSound(&Device);
    return open;
  }
  // Said once, after the run, on standard error.
  void Report() {
    if (Device.MusicOff()) Say(std::string(host::SdlAudio::kMusicOffNotice) + "\n");
  }
#else
  bool Open(host::LiveFrontend&) {
    return false;
  }
  void Report() {
    Say("no sound device: the music is off\n");
  }
#endif
};

// What the run takes from the command line besides the program's parameter, and what
// it says at its end.
struct LiveRun {
  host::LiveOptions Options;
  host::ScreenshotFolder Screenshots;
  host::LiveRecording Recordings{Screenshots};

  void Prepare(host::LiveFrontend& frontend) {
    frontend.Configure(Options.Monitor, Options.Baud);
    frontend.SetRecording(&Recordings);
  }
  // Said once, after the run, on standard error: the recordings are finished first.
  void Report() {
    Recordings.Finish();
    const std::string text = Screenshots.Report();
    if (!text.empty()) Say(text);
  }
};

#if VURIDUZ_HAVE_SDL
// What the program wrote last as text — the banner, or "^C" — for the terminal the
// window was started from; not the picture's cells as text.
void LeaveLastWords(const pc::Machine& machine) {
  std::string text;
  for (const char c : machine.ConsoleTranscript()) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte == '\n') {
      text += '\n';
    } else if (byte >= 0x20) {
      host::AppendCp437(text, byte);
    }
  }
  host::WriteOrGiveUp(STDOUT_FILENO, text, kLastWordsMs);
}

bool RunInWindow(pc::MachineConfig config, Sound& sound, LiveRun& run, int& code) {
  if (!host::SdlFrontend::DisplayAvailable()) return false;
  host::SdlFrontend frontend;
  run.Prepare(frontend);
  frontend.SetScreenshots(&run.Screenshots);
  if (!frontend.Enter()) return false;
  // Without a sound device the PC has no sound card either: the chip is absent.
  config.Opl2Present = sound.Open(frontend);
  frontend.SetAudio(&sound.Device);
  {
    config.Viewing = frontend.Observer();
    const std::unique_ptr<pc::Machine> machine = pc::MakeMachine(frontend, config);
    frontend.Attach(machine.get());
    code = vuriduz::RunProgram(machine->Program());
    frontend.Attach(nullptr);
    frontend.Leave();
    LeaveLastWords(*machine);
  }
  sound.Device.Close();
  return true;
}
#endif

int RunInTerminal(pc::MachineConfig config, Sound& sound, LiveRun& run,
                  const host::LiveOptions& options) {
  host::InstallTerminalSignals();
  host::TerminalFrontend frontend(STDIN_FILENO, STDOUT_FILENO, {.Cells = options.Cells});
  run.Prepare(frontend);
  frontend.SetScreenshots(&run.Screenshots);
  if (!frontend.Enter()) return NoTerminal();
  config.Opl2Present = sound.Open(frontend);
  int code = 0;
  {
    config.Viewing = frontend.Observer();
    const std::unique_ptr<pc::Machine> machine = pc::MakeMachine(frontend, config);
    frontend.Attach(machine.get());
    code = vuriduz::RunProgram(machine->Program());
    frontend.Attach(nullptr);
    frontend.Leave(machine->CurrentDisplay());
  }
  sound.Report();
  run.Report();
  return code;
}

int Run(int argc, char** argv) {
  // The user's character set, for the window's title (X turns it into its own).
  std::setlocale(LC_CTYPE, "");
  const host::LiveOptions options = host::ParseLiveOptions({argv + 1, argv + argc});
  if (!options.Error.empty()) {
    std::fprintf(stderr, "vuriduz: %s (--help lists the options)\n", options.Error.c_str());
    return kFailure;
  }
  if (options.Help) {
    std::fputs(host::LiveHelp().c_str(), stdout);
    return 0;
  }
  if (options.Version) {
    std::fputs(host::VersionText("vuriduz").c_str(), stdout);
    return 0;
  }
  const pc::MachineConfig config = ConfigFrom(options.Arguments);
  // A longer tail would reach the program cut, naming somewhere else.
  if (const size_t tail = pc::CommandTailFor(config).size(); tail > pc::kCommandTailLimit) {
    std::fprintf(stderr,
                 "vuriduz: the parameter is too long for DOS: %zu bytes in its DOS form, of "
                 "%zu a command line carries\n",
                 tail, pc::kCommandTailLimit);
    return kFailure;
  }
  // Screenshots go where the user started vuriduz: one place for the whole run, never
  // into the pictures' own directories.
  LiveRun run{options, host::ScreenshotFolder(config.Cwd.empty() ? "." : config.Cwd)};
  Sound sound;
#if VURIDUZ_HAVE_SDL
  host::QuietHostLibraries();
  int code = 0;
  if (RunInWindow(config, sound, run, code)) {
    sound.Report();
    run.Report();
    return code;
  }
#endif
  if (!isatty(STDIN_FILENO)) return NoTerminal();
  return RunInTerminal(config, sound, run, options);
}

}  // namespace

int main(int argc, char** argv) {
  // An exception that escapes has unwound the front-end, which gave the terminal back.
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vuriduz: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "vuriduz: an unexpected failure\n");
  }
  return kFailure;
}
