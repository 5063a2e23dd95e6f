// vuriduz-headless: the whole program on a machine with a virtual clock, for tests and
// scripts.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "headless/headless_run.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  // A failure of the runner itself is one line and status 2, whatever it was: nothing
  // escapes to abort the process.
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    host::HeadlessOptions options;
    std::string error;
    if (!host::ParseHeadlessArgs(args, options, &error)) {
      std::cerr << "vuriduz-headless: " << host::OneLine(error) << " (--help lists the options)\n";
      return 2;
    }
    if (options.Help || options.Version) {
      std::cout << (options.Help ? host::HeadlessUsage() : host::HeadlessVersionText());
      std::cout.flush();
      return std::cout ? 0 : 2;
    }
    options.VgmTitle = vuriduz::CarriedMusicTitle();
    return host::RunHeadless(options, vuriduz::RunProgram, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "vuriduz-headless: " << host::OneLine(e.what()) << "\n";
  } catch (...) {
    std::cerr << "vuriduz-headless: failed on an unknown exception\n";
  }
  return 2;
}
