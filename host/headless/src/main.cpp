// vuriduz-headless: the whole program on a machine with a virtual clock, for tests and
// scripts.
#include <unistd.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "headless/headless_run.h"
#include "headless/thumbnail.h"
#include "shell/program.h"

namespace {

// A thumbnail is made within a second; one that is not made in this many is ended, before
// anything is written, whatever held it up.
constexpr unsigned kThumbnailWatchdogSeconds = 5;

void ThumbnailTooSlow(int) {
  static const char kLine[] = "vuriduz-headless: --thumbnail took too long\n";
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
  ::_exit(2);
}

int MakeThumbnail(const host::HeadlessOptions& options) {
  const std::string name = "vuriduz-headless: " + host::OneLine(options.Thumbnail->Input) + ": ";
  std::signal(SIGALRM, ThumbnailTooSlow);
  ::alarm(kThumbnailWatchdogSeconds);
  std::string error;
  const std::vector<uint8_t> png =
      host::RenderThumbnail(*options.Thumbnail, options.Monitor, vuriduz::RunProgram, &error);
  ::alarm(0);
  if (png.empty()) {
    std::cerr << name << host::OneLine(error) << "\n";
    return 2;
  }
  if (!host::WriteThumbnail(png, options.Thumbnail->Output, &error)) {
    std::cerr << "vuriduz-headless: " << host::OneLine(error) << "\n";
    return 2;
  }
  return 0;
}

}  // namespace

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
    if (options.Thumbnail) return MakeThumbnail(options);
    options.VgmTitle = vuriduz::CarriedMusicTitle();
    return host::RunHeadless(options, vuriduz::RunProgram, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "vuriduz-headless: " << host::OneLine(e.what()) << "\n";
  } catch (...) {
    std::cerr << "vuriduz-headless: failed on an unknown exception\n";
  }
  return 2;
}
