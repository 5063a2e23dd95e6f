#pragma once
// The whole program on a fresh machine over a scratch drive, brought up by the program's
// own start-up, for tests that drive the shell or one module inside the program. Keys
// come through the headless front-end, one a frame. The members are declared in the
// order they are built, so they go in reverse by themselves: the program, the machine,
// then the front-end; the drive, which the caller owns, outlives them all.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "emulated_machine.h"
#include "headless/headless_frontend.h"
#include "shell/program.h"
#include "tests/support/scratch_drive.h"

namespace vuriduz::testing {

struct RigOptions {
  std::string Cwd;                     // current at start, below the drive's root ("": the root)
  std::vector<std::string> Arguments;  // the command line
  bool Opl2Present = true;
  double LimitSeconds = 600;  // virtual seconds, after which the run ends as Ctrl-Break does
  bool RecordPorts = false;   // keep every port write in frontend.PortLog
};

class ProgramRig {
 public:
  explicit ProgramRig(const ScratchDrive& drive, const RigOptions& options = {});
  ProgramRig(const ProgramRig&) = delete;
  ProgramRig& operator=(const ProgramRig&) = delete;

  // The main program up to its start-up, without the music: Program::Initialise (the
  // console, the terminal), then Program::StartUp. On the single-file path StartUp ends
  // the program: the runtime's HaltRequest comes out of here.
  void StartUp();
  // Types the keys one a frame, after any typed before.
  void Keys(std::initializer_list<uint16_t> words);

  host::HeadlessFrontend frontend;
  pc::EmulatedMachine machine;
  Program program;

 private:
  int64_t next_frame_ = 1;
};

}  // namespace vuriduz::testing
