#pragma once
// The ANSI modules on a machine over a scratch drive C:, brought up as the main program
// brings up its own before a viewing (the console and the terminal, then the screen
// buffer cleared), and helpers that read cells back out of the colour text memory. The
// program's StartUp is left out: it hides the cursor through the CRTC's registers, which
// would stand in the port log the scroller tests read.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "ansi/ansi_terminal.h"
#include "ansi/file_loader.h"
#include "ansi/smooth_scroller.h"
#include "emulated_machine.h"
#include "headless/headless_frontend.h"
#include "tests/support/program_rig.h"
#include "tests/support/scratch_drive.h"

namespace vuriduz::testing {

class AnsiFixture {
 public:
  // The modules on the machine, brought up as the program brings up its own: the
  // console, then the terminal on it, and the screen buffer cleared before a viewing.
  AnsiFixture() {
    machine->GetConsole().Initialise();
    terminal->InitTerminal();
    std::memset(machine->VideoMemory(), 0, pc::Services::kVideoMemorySize);
  }
  AnsiFixture(const AnsiFixture&) = delete;
  AnsiFixture& operator=(const AnsiFixture&) = delete;

  const std::filesystem::path& Dir() const { return drive_.Root(); }
  void WriteFile(const std::string& name, std::string_view bytes) const {
    drive_.Write(name, bytes);
  }

  uint8_t* Memory() { return machine->VideoMemory(); }
  uint8_t& Attribute() { return machine->GetConsole().TextAttribute; }
  // The cell at 1-based (x, y), as the terminal addresses it.
  uint8_t CharAt(int x, int y) { return Memory()[Offset(x, y)]; }
  uint8_t AttrAt(int x, int y) { return Memory()[Offset(x, y) + 1]; }
  // Columns from..to of row y; a never-written cell (0) reads as '.'.
  std::string Row(int y, int from = 1, int to = 80) {
    std::string text;
    for (int x = from; x <= to; ++x) {
      const uint8_t c = CharAt(x, y);
      text += c == 0 ? '.' : static_cast<char>(c);
    }
    return text;
  }
  bool RowUntouched(int y) {
    for (int x = 1; x <= 80; ++x) {
      if (CharAt(x, y) != 0 || AttrAt(x, y) != 0) return false;
    }
    return true;
  }

  // Declared in the order they are built: the drive first, so it goes last.
 private:
  ScratchDrive drive_{"vuriduz-ansi-"};
  ProgramRig rig_{drive_, RigOptions{.LimitSeconds = 120}};

 public:
  // The program's front-end and machine, and ANSI modules of the test's own on them.
  host::HeadlessFrontend& frontend = rig_.frontend;
  pc::EmulatedMachine* const machine = &rig_.machine;

 private:
  AnsiTerminal terminal_{*machine};
  SmoothScroller scroller_{*machine, terminal_};
  AnsiViewer viewer_{*machine, terminal_, scroller_};

 public:
  AnsiTerminal* const terminal = &terminal_;
  SmoothScroller* const scroller = &scroller_;
  AnsiViewer* const viewer = &viewer_;

 private:
  static uint16_t Offset(int x, int y) {
    return static_cast<uint16_t>((y - 1) * 160 + (x - 1) * 2);
  }
};

}  // namespace vuriduz::testing
