// What the live front-ends share: the command line, the volume keys' arithmetic, the
// wheel as the keyboard's presses, and what the machine tells them (where the program
// is on the host, its last words).
#include "host/live_frontend.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "emulated_machine.h"
#include "headless/headless_frontend.h"
#include "headless/headless_run.h"
#include "host/frontend_keys.h"
#include "host/live_options.h"
#include "host/sound_device.h"
#include "pc/keyboard.h"
#include "shell/program.h"
#include "term/terminal_keys.h"
#include "tests/pc/archive_fixtures.h"
#include "tests/support/scratch_drive.h"
#if VURIDUZ_HAVE_SDL
#include "sdl/sdl_keys.h"
#endif

namespace host {
namespace {

namespace fs = std::filesystem;
using vuriduz::testing::ScratchDrive;

TEST(LiveOptions, TheFrontEndsOptionsComeFirstAndEndAtTheParameterOrDashes) {
  const struct {
    std::vector<std::string> words;
    bool help, version;
    std::vector<std::string> arguments;
  } cases[] = {
      {{}, false, false, {}},
      {{"--help"}, true, false, {}},
      {{"-h"}, true, false, {}},
      {{"--version"}, false, true, {}},
      {{"--", "--help"}, false, false, {"--help"}},  // a picture named --help
      {{"--version", "--", "--version"}, false, true, {"--version"}},
      {{"PIC.ANS", "--help"}, false, false, {"PIC.ANS", "--help"}},  // after the parameter
      {{"--", "--"}, false, false, {"--"}},
      {{"--", "--other", "x"}, false, false, {"--other", "x"}},  // a picture named --other
      {{"-"}, false, false, {"-"}},
      {{"\xff\xfe.ANS"}, false, false, {"\xff\xfe.ANS"}},
  };
  for (const auto& c : cases) {
    const LiveOptions options = ParseLiveOptions(c.words);
    EXPECT_EQ(options.Help, c.help) << testing::PrintToString(c.words);
    EXPECT_EQ(options.Version, c.version) << testing::PrintToString(c.words);
    EXPECT_EQ(options.Arguments, c.arguments) << testing::PrintToString(c.words);
  }
  // --cells among them; after `--` a picture's name.
  const LiveOptions cells = ParseLiveOptions({"--cells", "PIC.ANS"});
  EXPECT_TRUE(cells.Cells);
  EXPECT_EQ(cells.Arguments, std::vector<std::string>{"PIC.ANS"});
  EXPECT_FALSE(ParseLiveOptions({"--", "--cells"}).Cells);
}

// A name of an existing directory gets its slash; files, FIFOs, devices, masks, DOS
// paths and names that are not there stay as they are, and nothing is opened.
TEST(LiveOptions, DirectoriesGetTheirSlash) {
  ScratchDrive drive;
  drive.MakeDir("art");
  drive.MakeDir("\xff\xfe");
  drive.Write("PIC.ANS", "x");
  ASSERT_EQ(mkfifo(drive.Path("fifo").c_str(), 0600), 0);
  const std::string root = drive.Root().string();
  const struct {
    std::string argument, given;
  } cases[] = {
      {"art", "art/"},
      {"art/", "art/"},
      {".", "./"},
      {"..", "../"},
      {"\xff\xfe", "\xff\xfe/"},
      {root + "/art", root + "/art/"},
      {"/", "/"},
      {"PIC.ANS", "PIC.ANS"},
      {"fifo", "fifo"},
      {"/dev/null", "/dev/null"},
      {"missing", "missing"},
      {"*.ANS", "*.ANS"},
      {"C:\\ART", "C:\\ART"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithDirectorySlashes({c.argument}, drive.Root()), std::vector{c.given}) << c.argument;
  }
}

TEST(FrontendKeys, EachKeyHasOneAction) {
  for (const FrontendKeyBinding& a : kFrontendKeys) {
    int same_key = 0, same_action = 0;
    for (const FrontendKeyBinding& b : kFrontendKeys) {
      same_key += a.Key == b.Key;
      same_action += a.Action == b.Action;
    }
    EXPECT_EQ(same_key, 1) << a.KeyName;
    EXPECT_EQ(same_action, 1) << a.KeyName;
    EXPECT_NE(FrontendKeysHelp().find(std::string(a.KeyName)), std::string::npos);
  }
  EXPECT_FALSE(FrontendActionFor(HostKey::kF1)) << "F1 is the program's";
  EXPECT_NE(LiveHelp().find("F12"), std::string::npos);
}

// The monitor's options and --baud before the program's parameter; a mistake in one is
// one line, and nothing is left for the program.
TEST(LiveOptions, TheMonitorAndTheLine) {
  const struct {
    std::vector<std::string> Words;
    MonitorOptions Monitor;
    uint32_t Baud;
    std::vector<std::string> Arguments;
  } cases[] = {
      {{"--ice", "X.ANS"}, {.User = {.Ice = true}}, 0, {"X.ANS"}},
      {{"--dots", "8", "--aspect", "4:3", "--baud", "9600", "--", "--ice"},
       {.User = {.CharacterWidth = 8, .PictureAspect = Aspect::kFourThree}},
       9600,
       {"--ice"}},
      {{"--aspect", "stretch", "--sauce-settings", "off"},
       {.User = {.PictureAspect = Aspect::kStretch}, .FollowPictures = false},
       0,
       {}},
      {{"--sauce-settings", "on", "--dots", "9", "--dots", "8"},
       {.User = {.CharacterWidth = 8}},
       0,
       {}},
      {{"X.ANS", "--ice"}, {}, 0, {"X.ANS", "--ice"}},  // after the parameter: the program's
  };
  for (const auto& c : cases) {
    const LiveOptions options = ParseLiveOptions(c.Words);
    const std::string words = testing::PrintToString(c.Words);
    EXPECT_EQ(options.Error, "") << words;
    EXPECT_EQ(options.Monitor, c.Monitor) << words;
    EXPECT_EQ(options.Baud, c.Baud) << words;
    EXPECT_EQ(options.Arguments, c.Arguments) << words;
  }
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--dots", "7"},
           {"--dots"},
           {"--aspect", "wide", "X.ANS"},
           {"--sauce-settings", "no"},
           {"--baud", "0"},
           {"--baud", "9600x"},
           {"--baud"},
           {"--aspect", "4:3\n--help"},
           {"--bogus"},
           {"-V", "X.ANS"},
           {"--ice", "--other", "x"},
           {"X.ANS", ""},
       }) {
    const LiveOptions options = ParseLiveOptions(bad);
    const std::string words = testing::PrintToString(bad);
    EXPECT_NE(options.Error, "") << words;
    EXPECT_EQ(options.Error.find('\n'), std::string::npos) << options.Error;
    if (!bad.back().empty()) {
      // The word it is about: an unknown option after one that is known names it.
      EXPECT_NE(options.Error.find(bad[0] == "--ice" ? bad[1] : bad[0]), std::string::npos)
          << options.Error;
    }
  }
  for (const char* option : {"--ice", "--dots 8|9", "--aspect square|4:3|stretch",
                             "--sauce-settings on|off", "--baud N"}) {
    EXPECT_NE(LiveHelp().find(option), std::string::npos) << option;
  }
}

// vuriduz and vuriduz-headless read the monitor's options with one parser: the same
// settings, the same complaint.
TEST(MonitorOptions, BothProgramsReadThemAlike) {
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"--ice"},
           {"--dots", "8"},
           {"--dots", "9", "--aspect", "4:3"},
           {"--aspect", "square"},
           {"--sauce-settings", "off", "--ice"},
           {"--sauce-settings", "on"},
           {"--dots", "08"},
           {"--dots", ""},
           {"--aspect", "4:3 "},
           {"--aspect", "Square"},
           {"--sauce-settings", "OFF"},
           {"--dots"},
       }) {
    std::vector<std::string> args = words;
    args.push_back("X.ANS");
    const LiveOptions live = ParseLiveOptions(args);
    HeadlessOptions headless;
    std::string error;
    const bool ok = ParseHeadlessArgs(args, headless, &error);
    const std::string name = testing::PrintToString(words);
    EXPECT_EQ(live.Error.empty(), ok) << name;
    EXPECT_EQ(live.Error, error) << name;
    if (ok) {
      // The same settings; only the records' default differs (on in the viewer).
      EXPECT_EQ(live.Monitor.User, headless.Monitor.User) << name;
      if (std::find(words.begin(), words.end(), "--sauce-settings") != words.end()) {
        EXPECT_EQ(live.Monitor.FollowPictures, headless.Monitor.FollowPictures) << name;
      }
      EXPECT_EQ(live.Arguments, headless.Arguments) << name;
    }
  }
}

// The live front-ends' own keys, through the machine: F3 turns over what the screen
// shows (blinking or iCE), F4 the letters' width, F5 the aspect in turn, F6-F8 the line
// speed's steps, F2 asks for one screenshot, F10-F12 the volume; a viewed picture's
// SAUCE settings stand over the user's until a key or the browser takes them away.
// A machine without a chip, drive C: and its current directory the scratch drive's root.
pc::MachineConfig ChipLessAtTheRoot(const ScratchDrive& drive) {
  pc::MachineConfig config;
  config.Root = drive.Root();
  config.Cwd = drive.Root();
  config.Opl2Present = false;
  return config;
}

class KeysFrontend : public LiveFrontend {
 public:
  bool Take(FrontendAction action) { return TakeSharedAction(action); }
  bool Screenshot() { return TakeScreenshotRequest(); }
  void Press(std::vector<KeyEvent> keys, pc::Keyboard& keyboard) {
    PressProgramKeys(keys, keyboard);
  }
};

// Esc while a picture arrives at the line's speed brings the rest at once and reaches
// the program as typed; other keys leave the line as it is.
TEST(LiveFrontendKeys, EscWhileAPictureArrivesEndsTheWait) {
  ScratchDrive drive;
  drive.Write("PIC.ANS", std::string(12'500, 'x'));
  const struct {
    const char* Name;
    KeyEvent Key;
    bool StillPaced;
  } cases[] = {
      {"Esc", {0x011B}, false},
      {"Down", {0x5000}, true},
      {"Ctrl-Break", kCtrlBreakKey, true},
  };
  for (const auto& c : cases) {
    KeysFrontend frontend;
    frontend.Configure({}, 2400);
    pc::MachineConfig config = ChipLessAtTheRoot(drive);
    pc::EmulatedMachine machine(frontend, config);
    frontend.Attach(&machine);
    pc::TextFile text;
    machine.GetDos().Reset(text, "PIC.ANS");
    machine.GetDos().Read(text);
    ASSERT_TRUE(machine.Transfer().Paced) << c.Name;
    pc::Keyboard keyboard;
    frontend.Press({c.Key}, keyboard);
    EXPECT_EQ(machine.Transfer().Paced, c.StillPaced) << c.Name;
    if (!c.Key.CtrlBreak) {
      EXPECT_EQ(keyboard.Take().value_or(0), c.Key.Word) << c.Name;
    }
    frontend.Attach(nullptr);
  }
}

TEST(LiveFrontendKeys, TheSharedKeysChangeWhatTheyName) {
  ScratchDrive drive;
  std::string record(128, '\0');
  record.replace(0, 5, "SAUCE");
  record[94] = record[95] = 1;
  record[105] = 0x0B;  // iCE, 8 dots, 4:3
  const fs::path picture = drive.Write("PIC.ANS", "\x1b[5;41mX\r\n\x1a" + record);

  KeysFrontend frontend;
  frontend.Configure({.User = {.PictureAspect = Aspect::kSquare}}, 9600);
  pc::MachineConfig config = ChipLessAtTheRoot(drive);
  config.Viewing = frontend.Observer();
  pc::EmulatedMachine machine(frontend, config);
  frontend.Attach(&machine);
  using A = FrontendAction;
  enum class Step { kKey, kView, kBrowse };
  const struct {
    const char* Name;
    Step What;
    A Action;
    bool Blink;
    int Dots;
    Aspect Shape;
    uint32_t Baud;
  } steps[] = {
      {"as configured", Step::kBrowse, A::kMute, true, 9, Aspect::kSquare, 9600},
      {"F3: iCE", Step::kKey, A::kIceColours, false, 9, Aspect::kSquare, 9600},
      {"F3: blinking again", Step::kKey, A::kIceColours, true, 9, Aspect::kSquare, 9600},
      {"F4: 8 dots", Step::kKey, A::kLetterWidth, true, 8, Aspect::kSquare, 9600},
      {"F4: 9 dots", Step::kKey, A::kLetterWidth, true, 9, Aspect::kSquare, 9600},
      {"F5: 4:3", Step::kKey, A::kAspect, true, 9, Aspect::kFourThree, 9600},
      {"F5: stretched", Step::kKey, A::kAspect, true, 9, Aspect::kStretch, 9600},
      {"F5: square", Step::kKey, A::kAspect, true, 9, Aspect::kSquare, 9600},
      {"F7: faster", Step::kKey, A::kLineSpeedFaster, true, 9, Aspect::kSquare, 14400},
      {"F6: slower", Step::kKey, A::kLineSpeedSlower, true, 9, Aspect::kSquare, 9600},
      {"F6: slower", Step::kKey, A::kLineSpeedSlower, true, 9, Aspect::kSquare, 2400},
      {"F8: off", Step::kKey, A::kLineSpeedOff, true, 9, Aspect::kSquare, 0},
      {"F6: the fastest step", Step::kKey, A::kLineSpeedSlower, true, 9, Aspect::kSquare, 115200},
      {"F7: off again", Step::kKey, A::kLineSpeedFaster, true, 9, Aspect::kSquare, 0},
      {"F9: nothing loading", Step::kKey, A::kFinishPicture, true, 9, Aspect::kSquare, 0},
      {"the picture's settings", Step::kView, A::kMute, false, 8, Aspect::kFourThree, 0},
      {"F4 wins over the picture", Step::kKey, A::kLetterWidth, false, 9, Aspect::kFourThree, 0},
      {"F5 from the picture's 4:3", Step::kKey, A::kAspect, false, 9, Aspect::kStretch, 0},
      {"the browser: the user's, keys and all", Step::kBrowse, A::kMute, true, 9, Aspect::kStretch,
       0},
      {"the picture again", Step::kView, A::kMute, false, 8, Aspect::kFourThree, 0},
      {"the browser again", Step::kBrowse, A::kMute, true, 9, Aspect::kStretch, 0},
  };
  for (const auto& step : steps) {
    switch (step.What) {
      case Step::kKey:
        EXPECT_TRUE(frontend.Take(step.Action)) << step.Name;
        break;
      case Step::kView: {
        // The machine's notice of the open carries the file, and so its record.
        pc::TextFile text;
        machine.GetDos().Reset(text, "PIC.ANS");
        machine.GetDos().Close(text);
        EXPECT_EQ(frontend.Viewing().Place(), picture) << step.Name;
        break;
      }
      case Step::kBrowse:
        // The program draws its own screen.
        machine.GetConsole().GotoXY(1, 1);
        break;
    }
    const pc::DisplayState shown = machine.CurrentDisplay();
    EXPECT_EQ(shown.BlinkEnabled, step.Blink) << step.Name;
    EXPECT_EQ(int{shown.CharacterWidth}, step.Dots) << step.Name;
    EXPECT_EQ(frontend.Monitor().PictureAspect(), step.Shape) << step.Name;
    EXPECT_EQ(machine.LineSpeed(), step.Baud) << step.Name;
    EXPECT_EQ(frontend.LineSpeed(), step.Baud) << step.Name;
    EXPECT_FALSE(frontend.Screenshot()) << step.Name;
  }

  EXPECT_TRUE(frontend.Take(A::kScreenshot));
  EXPECT_TRUE(frontend.Screenshot());
  EXPECT_FALSE(frontend.Screenshot()) << "one key, one screenshot";

  EXPECT_TRUE(frontend.Take(A::kMute));
  EXPECT_TRUE(frontend.SoundVolume().Muted());
  EXPECT_TRUE(frontend.Take(A::kVolumeDown));
  EXPECT_EQ(frontend.SoundVolume().Level(), Volume::kSteps - 1);
  EXPECT_FALSE(frontend.SoundVolume().Muted());
  EXPECT_TRUE(frontend.Take(A::kVolumeUp));
  EXPECT_EQ(frontend.SoundVolume().Level(), Volume::kSteps);
  EXPECT_FALSE(frontend.Take(A::kFullScreen)) << "the window's own";

  // F9: the picture now coming over the line arrives at once; the program's own open
  // of it began its viewing, with its record's settings.
  EXPECT_TRUE(frontend.Take(A::kLineSpeedSlower));
  pc::TextFile text;
  machine.GetDos().Reset(text, "PIC.ANS");
  EXPECT_TRUE(machine.Transfer().Paced);
  EXPECT_EQ(machine.CurrentDisplay().CharacterWidth, 8);
  EXPECT_TRUE(frontend.Take(A::kFinishPicture));
  EXPECT_TRUE(machine.Transfer().Open);
  EXPECT_FALSE(machine.Transfer().Paced);
  machine.GetDos().Close(text);
  frontend.Attach(nullptr);
}

// --sauce-settings off: the picture changes nothing.
TEST(LiveFrontendKeys, PicturesChangeNothingWhenTold) {
  ScratchDrive drive;
  std::string record(128, '\0');
  record.replace(0, 5, "SAUCE");
  record[94] = record[95] = 1;
  record[105] = 0x0B;
  drive.Write("PIC.ANS", "X\x1a" + record);
  KeysFrontend frontend;
  frontend.Configure({.User = {.Ice = true}, .FollowPictures = false}, 0);
  pc::MachineConfig config = ChipLessAtTheRoot(drive);
  pc::EmulatedMachine machine(frontend, config);
  frontend.Attach(&machine);
  pc::TextFile text;
  machine.GetDos().Reset(text, "PIC.ANS");
  machine.GetDos().Close(text);
  EXPECT_FALSE(machine.CurrentDisplay().BlinkEnabled);
  EXPECT_EQ(machine.CurrentDisplay().CharacterWidth, 9);
  EXPECT_EQ(frontend.Monitor().PictureAspect(), Aspect::kSquare);
  frontend.Attach(nullptr);
}

// Full volume leaves the samples as they are; each step down is softer, the lowest is
// silence; mute silences at any level, and a volume key ends it.
TEST(Volume, StepsMuteAndTheirEnds) {
  const std::vector<int16_t> loud = {32767, -32768, 1000, -1, 0};
  auto through = [&](const Volume& volume) {
    std::vector<int16_t> samples = loud;
    volume.Apply(samples.data(), samples.size());
    return samples;
  };
  Volume volume;
  EXPECT_EQ(through(volume), loud);
  volume.Louder();
  EXPECT_EQ(through(volume), loud) << "no louder than full";
  int previous = 32767;
  for (int step = Volume::kSteps - 1; step >= 0; --step) {
    volume.Softer();
    EXPECT_EQ(volume.Level(), step);
    const int now = through(volume)[0];
    EXPECT_LT(now, previous) << "step " << step;
    EXPECT_LE(std::abs(through(volume)[1]), 32768 * (step + 1) / 10) << "step " << step;
    previous = now;
  }
  EXPECT_EQ(through(volume), std::vector<int16_t>(loud.size(), 0));
  volume.Softer();
  EXPECT_EQ(volume.Level(), 0);
  for (int i = 0; i < Volume::kSteps; ++i) volume.Louder();
  volume.ToggleMute();
  EXPECT_EQ(through(volume), std::vector<int16_t>(loud.size(), 0));
  volume.ToggleMute();
  EXPECT_EQ(through(volume), loud);
  volume.ToggleMute();
  volume.Softer();
  EXPECT_FALSE(volume.Muted());
  EXPECT_EQ(volume.Level(), Volume::kSteps - 1);
}

// Mute silences only what reaches the device: the machine still wants the chip's sound
// (a chip that stood still while muted would take up its voices where they stood, not
// where the music is), the device gets every sample, and unmuted they pass unchanged.
TEST(Volume, MuteKeepsTheChipPlaying) {
  struct Device : SoundDevice {
    bool Playing() const override { return true; }
    void Play(const int16_t* samples, size_t count) override {
      Got.insert(Got.end(), samples, samples + count);
    }
    std::vector<int16_t> Got;
  };
  struct Frontend : LiveFrontend {
    using LiveFrontend::TakeSharedAction;
  };
  Device device;
  Frontend frontend;
  frontend.SetSound(&device);
  const std::vector<int16_t> music = {1000, -2000, 3000};
  ASSERT_TRUE(frontend.TakeSharedAction(FrontendAction::kMute));
  EXPECT_TRUE(frontend.WantsSound());
  frontend.Samples(music.data(), music.size());
  ASSERT_TRUE(frontend.TakeSharedAction(FrontendAction::kMute));
  frontend.Samples(music.data(), music.size());
  EXPECT_EQ(device.Got, (std::vector<int16_t>{0, 0, 0, 1000, -2000, 3000}));
}

// --- the wheel, through the whole program -------------------------------------------

constexpr uint16_t kDown = 0x5000, kEnter = 0x1C0D, kEsc = 0x011B;

struct Press {
  int64_t Frame;
  int Count;  // notches or presses
};

// The CRTC writes of a run that views a tall picture and gets `keys` at their frames.
std::vector<PortWrite> CrtcWrites(
    const ScratchDrive& drive, const std::vector<std::pair<int64_t, std::vector<uint16_t>>>& keys) {
  HeadlessFrontend frontend;
  frontend.SetLimit(60 * pc::kNsPerSecond);
  frontend.RecordPorts = true;
  int64_t last = 0;
  for (const auto& [frame, words] : keys) {
    frontend.AddKeys(frame, words);
    last = std::max(last, frame);
  }
  frontend.AddKeys(last + 200, {kEsc});
  pc::MachineConfig config;
  config.Root = drive.Root();
  config.Cwd = drive.Root();
  config.Arguments = {"TALL.ANS"};
  config.Opl2Present = false;
  pc::EmulatedMachine machine(frontend, config);
  vuriduz::RunProgram(machine);
  std::vector<PortWrite> crtc;
  for (const PortWrite& write : frontend.PortLog) {
    if (write.Port == 0x3D4) crtc.push_back(write);
  }
  return crtc;
}

// The key words the terminal's decoder makes of SGR wheel reports, down.
std::vector<uint16_t> TerminalWheel(int notches) {
  std::string bytes;
  for (int i = 0; i < notches; ++i) bytes += "\x1b[<65;40;12M";
  TerminalKeyDecoder decoder;
  TerminalInput input;
  decoder.Feed(bytes.data(), bytes.size(), input);
  std::vector<uint16_t> words;
  for (const KeyEvent& key : input.Keys) words.push_back(key.Word);
  return words;
}

#if VURIDUZ_HAVE_SDL
// The key words the window makes of wheel events, down, each notch in `parts` pieces
// (a touchpad's).
std::vector<uint16_t> WindowWheel(int notches, int parts) {
  WheelNotches accumulated;
  std::vector<KeyEvent> keys;
  for (int i = 0; i < notches * parts; ++i) {
    SDL_MouseWheelEvent wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.preciseY = -1.0f / static_cast<float>(parts);
    KeysForWheel(wheel, accumulated, keys);
  }
  std::vector<uint16_t> words;
  for (const KeyEvent& key : keys) words.push_back(key.Word);
  return words;
}
#endif

// N notches of the wheel move the picture exactly as N Down presses at the same times:
// the same CRTC writes at the same moments, a flood of 10,000 included (the BIOS buffer
// keeps 15 of either).
TEST(Wheel, NotchesScrollAsDownPressesDo) {
  ScratchDrive drive;
  std::string picture;
  for (int row = 0; row < 120; ++row) picture += "row " + std::to_string(row) + "\r\n";
  drive.Write("TALL.ANS", picture);
  const std::vector<std::vector<Press>> runs = {
      {{40, 1}},
      {{40, 3}, {45, 2}, {90, 5}},
      {{40, 10'000}},
  };
  for (const auto& presses : runs) {
    std::vector<std::pair<int64_t, std::vector<uint16_t>>> down, terminal, window;
    for (const Press& p : presses) {
      down.push_back({p.Frame, std::vector<uint16_t>(static_cast<size_t>(p.Count), kDown)});
      terminal.push_back({p.Frame, TerminalWheel(p.Count)});
#if VURIDUZ_HAVE_SDL
      window.push_back({p.Frame, WindowWheel(p.Count, 4)});
#endif
    }
    const std::vector<PortWrite> by_keys = CrtcWrites(drive, down);
    ASSERT_GT(by_keys.size(), 100u);
    EXPECT_EQ(CrtcWrites(drive, down), by_keys) << "the same run twice";
    EXPECT_EQ(CrtcWrites(drive, terminal), by_keys) << presses.size() << " pushes";
#if VURIDUZ_HAVE_SDL
    // The window's wheel events carry up to 16 presses each: a flood is cut there, and
    // further by the buffer, so the run is the same.
    EXPECT_EQ(CrtcWrites(drive, window), by_keys) << presses.size() << " pushes";
#endif
  }
}

// --- what the machine tells the live front-ends -------------------------------------

// What the viewing events make of a run: the picture's host file once opened (closed
// when read to its end), the directory again once the program draws its own screen (the
// browser after Esc), the new directory at its search; and after the run the console's
// last words alone.
TEST(Viewing, FollowsTheProgramFromDirectoryToPictureAndBack) {
  ScratchDrive drive("pl");
  drive.Write("art/a-long-picture-name.ans", "hello\r\n");
  drive.MakeDir("art/sub");
  const fs::path art = fs::canonical(drive.Path("art"));
  HeadlessFrontend frontend;
  ViewingTracker viewing;
  viewing.SetDirectory(art);
  std::vector<std::string> seen;
  viewing.OnChange = [&](ViewingChange change) {
    const char* what = change == ViewingChange::kPictureBegins   ? "open "
                       : change == ViewingChange::kPictureClosed ? "closed "
                       : change == ViewingChange::kPictureEnds   ? "ended "
                       : change == ViewingChange::kListed        ? "listed "
                                                                 : "directory ";
    std::string line = what + viewing.Place().string();
    if (change == ViewingChange::kPictureClosed && viewing.Viewed()->ReadToEnd) line += " (all)";
    seen.push_back(line);
  };
  // The list: "..", SUB, A-LONG~1.ANS. Open the picture, back, into SUB, quit.
  constexpr uint16_t kUp = 0x4800;
  int64_t frame = 20;
  for (const uint16_t key : {kDown, kDown, kEnter, kEsc, kUp, kEnter, kEsc}) {
    frontend.AddKeys(frame, {key});
    frame += 30;
  }
  pc::MachineConfig config;
  config.Root = drive.Root();
  config.Cwd = art;
  config.Opl2Present = false;
  config.Viewing = &viewing;
  pc::EmulatedMachine machine(frontend, config);
  EXPECT_EQ(vuriduz::RunProgram(machine), 0);
  const std::string picture = (art / "a-long-picture-name.ans").string();
  const std::string sub = (art / "sub").string();
  const std::vector<std::string> expected = {
      "listed " + art.string(), "open " + picture,  "closed " + picture + " (all)",
      "ended " + art.string(),  "directory " + sub, "listed " + sub,
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(machine.ConsoleTranscript(), "Vuriduz - ANSI art viewer\r\n");
}

// A viewed file's last bytes are read at its open, through the file itself (a member of a
// pack gives its own), and the program's reads begin at the start as ever.
TEST(Viewing, AnOpenedTextFileCarriesItsLastBytes) {
  std::string long_file(5000, 'A');
  // No 1Ah among them: the text reader ends there.
  for (int i = 0; i < 128; ++i) long_file += static_cast<char>(0x20 + i);
  const struct {
    const char* Name;
    std::string Bytes;
    size_t TailSize;
  } cases[] = {
      {"longer than a record", long_file, 128},
      {"a record's size", long_file.substr(5000), 128},
      {"shorter", long_file.substr(5001), 127},
      {"empty", "", 0},
  };
  ScratchDrive drive("tl");
  for (const auto& c : cases) {
    drive.Write("PIC.ANS", c.Bytes);
    drive.Write("PACK.ZIP", pc::test::Write(pc::test::Kind::ZipDeflate, {{"PIC.ANS", c.Bytes}}));
    for (const char* dos_name : {"PIC.ANS", "PACK.ZIP\\PIC.ANS"}) {
      SCOPED_TRACE(std::string(c.Name) + ", " + dos_name);
      HeadlessFrontend frontend;
      ViewingTracker viewing;
      pc::MachineConfig config = ChipLessAtTheRoot(drive);
      config.Viewing = &viewing;
      pc::EmulatedMachine machine(frontend, config);
      pc::TextFile text;
      machine.GetDos().Reset(text, dos_name);
      ASSERT_TRUE(viewing.Viewed());
      const std::vector<uint8_t>& tail = viewing.Viewed()->Tail;
      EXPECT_TRUE(std::string(tail.begin(), tail.end()) ==
                  c.Bytes.substr(c.Bytes.size() - c.TailSize))
          << tail.size() << " bytes";
      std::string read;
      for (size_t i = 0; i < c.Bytes.size(); ++i)
        read += static_cast<char>(machine.GetDos().Read(text));
      EXPECT_TRUE(read == c.Bytes) << "the program's read begins where it did";
      EXPECT_EQ(machine.GetDos().Read(text), 0x1A) << "the end";
      machine.GetDos().Close(text);
      EXPECT_TRUE(viewing.Viewed()->ReadToEnd);
      machine.GetConsole().Write("");
      EXPECT_FALSE(viewing.Viewed());
    }
  }
}

TEST(LastWords, CtrlBreakLeavesItsCaretCAsTheLastWords) {
  ScratchDrive drive("cb");
  drive.Write("PIC.ANS", "\x1b[2Jpicture\r\n");
  HeadlessFrontend frontend;
  frontend.SetLimit(2 * pc::kNsPerSecond);  // then Ctrl-Break
  pc::MachineConfig config;
  config.Root = drive.Root();
  config.Cwd = drive.Root();
  config.Arguments = {"PIC.ANS"};
  config.Opl2Present = false;
  pc::EmulatedMachine machine(frontend, config);
  EXPECT_EQ(vuriduz::RunProgram(machine), 255);
  EXPECT_EQ(machine.ConsoleTranscript(), "^C\r\n");
}

}  // namespace
}  // namespace host
