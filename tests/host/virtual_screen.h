#pragma once
// What the tests of programs in a window or a terminal share: a virtual X server
// (xvfb-run), commands run for their output, waits with a limit, and screenshots read
// back.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace host::xvfb {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// `text` as one word for sh.
inline std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline bool HaveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A command's standard output (its errors are dropped).
inline std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The exit status of `pid`, or nullopt when it has not ended within `limit` (it is then
// killed).
inline std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return std::nullopt;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A virtual X server for the length of a test: xvfb-run keeps it while its command
// waits on a pipe that we close at the end. A key held for a loaded machine's moment
// between xdotool's press and release does not repeat. xvfb-run and its server are a
// process group of their own, so that one slow to end takes its server with it.
class VirtualScreen {
 public:
  VirtualScreen(int width, int height) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string server = "-screen 0 " + std::to_string(width) + "x" + std::to_string(height) +
                               "x24 -nolisten tcp -ardelay 30000";
    const char* argv[] = {
        "xvfb-run", "-a", "-s", server.c_str(), "sh", "-c", "echo \"$DISPLAY $XAUTHORITY\"; read _",
        nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawnp(&pid_, "xvfb-run", &actions, &attributes, const_cast<char**>(argv), environ) !=
        0) {
      pid_ = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    keep_open_ = in[1];
    pollfd fd{out[0], POLLIN, 0};
    char buffer[512];
    if (pid_ > 0 && poll(&fd, 1, 10'000) > 0) {
      const ssize_t n = read(out[0], buffer, sizeof buffer - 1);
      if (n > 0) {
        std::istringstream line(std::string(buffer, static_cast<size_t>(n)));
        line >> display_ >> authority_;
      }
    }
    close(out[0]);
  }
  ~VirtualScreen() {
    if (keep_open_ >= 0) close(keep_open_);
    if (pid_ <= 0) return;
    // xvfb-run ends its server as it ends; one that takes too long (a loaded machine) is
    // ended with its server, which would otherwise outlive the test.
    if (!WaitExit(pid_, 10'000ms)) kill(-pid_, SIGKILL);
  }
  // DISPLAY=... XAUTHORITY=..., for a client's environment.
  std::vector<std::string> Environment() const {
    return {"DISPLAY=" + display_, "XAUTHORITY=" + authority_};
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  int keep_open_ = -1;
  std::string display_, authority_;
};

struct Image {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;  // 0x00RRGGBB
};

// A binary PPM as ImageMagick writes it (maxval 255).
inline std::optional<Image> ReadPpm(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  Image image;
  if (!(in >> magic >> image.Width >> image.Height >> maxval) || magic != "P6" || maxval != 255 ||
      image.Width <= 0 || image.Height <= 0 || image.Width > 8192 || image.Height > 8192) {
    return std::nullopt;
  }
  in.get();
  std::vector<unsigned char> bytes(static_cast<size_t>(image.Width) * image.Height * 3);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    return std::nullopt;
  image.Pixels.resize(bytes.size() / 3);
  for (size_t i = 0; i < image.Pixels.size(); ++i) {
    image.Pixels[i] =
        uint32_t{bytes[i * 3]} << 16 | uint32_t{bytes[i * 3 + 1]} << 8 | bytes[i * 3 + 2];
  }
  return image;
}

}  // namespace host::xvfb
