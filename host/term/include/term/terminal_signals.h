#pragma once
// The terminal put back on every way out a signal can take. The front-end arms it when
// it takes the terminal, with everything the handlers need made beforehand: they only
// write bytes and set the saved settings, which is safe in a signal handler.
//
//   SIGTERM, SIGHUP  the first ends the program as Ctrl-Break does; a second one ends
//                    the process at once, the terminal restored
//   SIGINT, SIGQUIT, SIGPIPE, SIGABRT, SIGSEGV, SIGBUS, SIGFPE
//                    restore, then the signal's own default action
//   SIGTSTP          restore, then stop; SIGCONT takes the terminal again and asks for a
//                    full redraw. Where the stop does not happen (an orphaned process
//                    group), the terminal is taken again and redrawn at once
//   SIGWINCH         the size is asked again
// A signal the process inherited as ignored (SIGHUP under nohup, SIGINT and SIGQUIT in
// a background job, SIGTSTP without job control) stays ignored.
#include <termios.h>

#include <string_view>

namespace host {

void InstallTerminalSignals();

// What the handlers do to `in_fd`/`out_fd`: `restore` and `saved` to give the terminal
// back, `enter` and `raw` to take it again. Strings longer than 255 bytes are cut.
// `out_fd` opened not to block keeps the handlers from hanging on a terminal that reads
// nothing: they give up on it after a quarter of a second.
void ArmTerminalRestore(int in_fd, int out_fd, const termios& saved, std::string_view restore,
                        const termios& raw, std::string_view enter);
void DisarmTerminalRestore();

// How many primary DA answers the terminal still owes (the frames' requests, and the one
// that ends `restore` when there are any): a handler that gives the terminal back waits
// for them (300 ms at most) and drops them, so that the cooked terminal does not echo
// them onto the shell's screen. -1 (the default) waits for nothing.
void SetAnswersOwed(int answers);

// SIGTERM or SIGHUP arrived since the last call.
bool TakeTerminationRequest();
// The terminal was taken again after a stop since the last call: all must be redrawn.
bool TakeRedrawRequest();
// The terminal's size changed (SIGWINCH) since the last call.
bool TakeResize();

}  // namespace host
