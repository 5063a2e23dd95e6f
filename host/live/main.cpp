// vuriduz: the program on the live machine, in the terminal it was started from.
// Every argument goes to the program's command tail; drive C: is the file system root.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/term/terminal_frontend.h"
#include "pc/machine.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  pc::MachineConfig config;
  config.Root = "/";
  std::error_code error;
  config.Cwd = std::filesystem::current_path(error);
  config.Arguments.assign(argv + 1, argv + argc);
  // The terminal has no sound device: the machine has no chip, as a PC without the card.
  config.Opl2Present = false;

  host::InstallTerminationSignals();
  host::TerminalFrontend frontend(STDIN_FILENO, STDOUT_FILENO);
  frontend.Enter();
  pc::Machine machine(frontend, config);
  const int code = vuriduz::RunProgram(machine);
  frontend.Leave(machine.CurrentDisplay());
  return code;
}
