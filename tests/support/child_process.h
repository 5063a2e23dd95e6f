#pragma once
// A program of ours run to its end, as a user's shell would run it.
#include <sys/types.h>

#include <string>
#include <vector>

namespace vuriduz::testing {

// Runs `words` (the program's path first) with standard input from /dev/null, standard
// output into the file `out` ("/dev/null" throws it away) and standard error into `err`
// (empty: the test's own). The exit status; -1 when it could not be started or did not
// exit (a signal ended it).
int RunToExit(const std::vector<std::string>& words, const std::string& out = "/dev/null",
              const std::string& err = "");
// The same started and left running (a program's name alone is looked for on PATH): the
// caller's child, for it to end and wait for; -1 when it could not be started.
pid_t StartProgram(const std::vector<std::string>& words, const std::string& out = "/dev/null",
                   const std::string& err = "");

}  // namespace vuriduz::testing
