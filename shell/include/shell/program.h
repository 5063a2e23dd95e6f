#pragma once
// The program: its modules, in the order they start, and the main program that runs
// start-up, the browser/viewer loop and shut-down.
#include <cstdint>
#include <string_view>

#include "ansi/ansi_terminal.h"
#include "ansi/file_loader.h"
#include "ansi/smooth_scroller.h"
#include "browser/browser_screen.h"
#include "browser/catalogue.h"
#include "browser/sauce_probe.h"
#include "music/music_player.h"
#include "shell/shell_state.h"

namespace pc {
class Services;
}

namespace vuriduz {

class Program {
 public:
  explicit Program(pc::Services& machine);

  // The main program. It ends through the runtime's halt, never by returning.
  void Main();

  // The main program's first step: the console, then the ANSI terminal on it.
  void Initialise();
  void StartUp();
  void ShutDown();
  void ClearScreenBuffer();
  bool DriveHasDisk(char letter);

  ShellState Shell;

 private:
  pc::Services& machine_;
  AnsiTerminal terminal_;
  SmoothScroller scroller_;
  AnsiViewer viewer_;
  Catalogue catalogue_;
  SauceProbe probe_;
  Browser browser_;
  MusicPlayer player_;
};

// The carried music's description, as it stands in the module (CP437).
std::string_view CarriedMusicTitle();

// Runs the program on the machine as its process; returns the exit code.
int RunProgram(pc::Services& machine);

}  // namespace vuriduz
