#include "tests/support/program_rig.h"

#include <algorithm>
#include <cmath>

namespace vuriduz::testing {

namespace {

// The front-end is set up before the machine is built on it.
host::HeadlessFrontend& Prepared(host::HeadlessFrontend& frontend, const RigOptions& options) {
  frontend.SetLimit(static_cast<pc::TimeNs>(std::llround(options.LimitSeconds * 1e9)));
  frontend.RecordPorts = options.RecordPorts;
  return frontend;
}

pc::MachineConfig Config(const ScratchDrive& drive, const RigOptions& options) {
  pc::MachineConfig config;
  config.Root = drive.Root();
  if (!options.Cwd.empty()) config.Cwd = drive.Path(options.Cwd);
  config.Arguments = options.Arguments;
  config.Opl2Present = options.Opl2Present;
  return config;
}

}  // namespace

ProgramRig::ProgramRig(const ScratchDrive& drive, const RigOptions& options)
    : machine(Prepared(frontend, options), Config(drive, options)), program(machine) {}

void ProgramRig::StartUp() {
  program.Initialise();
  program.StartUp();
}

void ProgramRig::Keys(std::initializer_list<uint16_t> words) {
  for (const uint16_t word : words) {
    next_frame_ = std::max(next_frame_, machine.FramesBegun() + 1);
    frontend.AddKeys(next_frame_++, {word});
  }
}

}  // namespace vuriduz::testing
