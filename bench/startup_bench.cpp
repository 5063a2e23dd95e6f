// Whole processes, from spawn to exit, beside /bin/true: vuriduz-headless --version, a
// 255-row picture to its first frame on screen (frame 7, with the run ended soon after),
// and one screen of a 25-row piece to PNG. Most of a short run is the process starting:
// the shared libraries it loads and what they do before main. With
// VURIDUZ_OTHER_HEADLESS=/path/to/vuriduz-headless, the same runs of that build too,
// side by side (say main's, before a change). Wall time; the medians of nine
// repetitions are the figures.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_drive.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path kArt = fs::path(VURIDUZ_SOURCE_DIR) / "art";

// The program with `arguments`, its output to /dev/null; its exit status, or -1.
int RunToExit(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (failed != 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Spawn(benchmark::State& state, const std::vector<std::string>& words,
           const std::string& writes) {
  const vuriduz::testing::ScratchDrive scratch("vuriduz-start-");
  std::vector<std::string> run = words;
  for (std::string& word : run) {
    if (const size_t at = word.find("@OUT"); at != std::string::npos) {
      word.replace(at, 4, scratch.Path(writes).string());
    }
  }
  for (auto _ : state) {
    if (RunToExit(run) < 0) {
      state.SkipWithError(("cannot run " + run[0]).c_str());
      return;
    }
  }
  if (!writes.empty() && !fs::exists(scratch.Path(writes))) {
    state.SkipWithError(("the run wrote no " + writes).c_str());
  }
}

void Register(const std::string& name, const std::vector<std::string>& words,
              const std::string& writes = "") {
  benchmark::RegisterBenchmark(
      name.c_str(), [words, writes](benchmark::State& state) { Spawn(state, words, writes); })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond)
      ->MinTime(0.3)
      ->Repetitions(9)
      ->ReportAggregatesOnly(true);
}

void RegisterHeadless(const std::string& label, const std::string& program) {
  const std::vector<std::string> in_art = {program, "--root", kArt.string(), "--cwd",
                                           kArt.string()};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> words = in_art;
    words.insert(words.end(), more.begin(), more.end());
    return words;
  };
  Register("Startup/" + label + "/Version", {program, "--version"});
  Register("Startup/" + label + "/FirstFrameOf255Rows",
           with({"--limit", "0.11", "--screen", "7:@OUT", "ROWLIMIT.ANS"}), "screen.txt");
  Register("Startup/" + label + "/ScreenToPng",
           with({"--limit", "0.11", "--image", "7:@OUT", "LANDSCAP.ANS"}), "screen.png");
}

const bool kRegistered = [] {
  Register("Startup/True", {"/bin/true"});
  RegisterHeadless("Headless", VURIDUZ_HEADLESS);
  if (const char* other = std::getenv("VURIDUZ_OTHER_HEADLESS"); other != nullptr && *other) {
    RegisterHeadless("Other", other);
  }
  return true;
}();

}  // namespace
