// vuriduz-gallery: every picture of a tree of folders and packs rendered whole, with
// thumbnails, an index of their SAUCE records and a page to browse them.
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "gallery/gallery_options.h"
#include "gallery/gallery_run.h"
#include "host/version.h"

namespace {

// What the signal handler may touch: one lock-free flag.
std::atomic<bool> g_stop{false};

// Only sets the flag, as little else is allowed in a signal handler. The run polls it and winds
// down by itself, so it still writes its index before the process ends.
void Stop(int) {
  g_stop.store(true);
}

// File names and exception texts can hold line breaks; without them each message stays one line of
// stderr.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    host::gallery::GalleryOptions options;
    std::string error;
    if (!host::gallery::ParseGalleryArgs(args, options, &error)) {
      std::cerr << "vuriduz-gallery: " << OneLine(error) << " (--help lists the options)\n";
      return 2;
    }
    if (options.Help || options.Version) {
      std::cout << (options.Help ? host::gallery::GalleryUsage()
                                 : host::VersionText("vuriduz-gallery"));
      // Output is buffered, so a full disk or closed pipe may show only on the flush; the stream's
      // state is tested after it.
      std::cout.flush();
      return std::cout ? 0 : 2;
    }
    struct sigaction action {};
    action.sa_handler = Stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Progress goes to stderr, so that stream decides, even when stdout is redirected. A terminal
    // that reports no width counts as 80 columns.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    winsize size{};
    const int columns =
        terminal && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col
                                                                                      : 80;
    return host::gallery::RunGallery(options, g_stop, std::cerr, terminal, {}, columns);
  } catch (const std::exception& e) {
    std::cerr << "vuriduz-gallery: " << OneLine(e.what()) << "\n";
  } catch (...) {
    std::cerr << "vuriduz-gallery: failed on an unknown exception\n";
  }
  // Both handlers fall through to here, giving the same status as bad arguments.
  return 2;
}
