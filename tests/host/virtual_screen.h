#pragma once
// What the tests of programs in a window or a terminal share: a virtual X server
// (Xvfb), commands run for their output, waits for a condition with a limit, and
// screenshots read back.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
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

// How long a test waits for what it expects before it fails: only a failure waits that
// long, so it is generous for a machine with every core busy.
constexpr std::chrono::milliseconds kPatience = 60s;

// Polls `done` until it holds; false when `limit` passed first.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = kPatience) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Whether a process has ended: gone, or a zombie its parent (gone too) left.
inline bool Ended(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

// The exit status of `pid`, or nullopt when it has not ended within `limit` (it is then
// killed). A process that is not our child has no status for us: -1 once it has ended.
inline std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  bool ours = true;
  const bool ended = WaitFor(
      [&] {
        if (ours) {
          const pid_t got = waitpid(pid, &status, WNOHANG);
          if (got == pid) return true;
          ours = !(got < 0 && errno == ECHILD);
        }
        return !ours && Ended(pid);
      },
      limit);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return std::nullopt;
  }
  if (!ours) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A virtual X server for the length of a test. Xvfb picks a display number that is free
// and tells it (-displayfd), so that servers started side by side — by other tests, or
// other builds on the machine — never race for one, as xvfb-run -a's do; and it takes
// only clients with its key, so that no other test's client that lost such a race lands
// on it. A key held for a loaded machine's moment between xdotool's press and release
// does not repeat. The server never resets: by default it does whenever its last client
// leaves — each of the test's xdotool calls — and a client connecting just then (the
// terminal, the program's window) is refused.
class VirtualScreen {
 public:
  VirtualScreen(int width, int height) {
    char dir_template[] = "/tmp/vuriduz-x-XXXXXX";
    if (mkdtemp(dir_template) == nullptr) return;
    dir_ = dir_template;
    authority_ = dir_ + "/authority";
    // The server reads every key of its file whatever display it names; a client looks
    // for its display's, added once the number is known.
    const std::string cookie = Cookie();
    if (std::system(("xauth -q -f " + Quoted(authority_) + " add :0 . " + cookie + " 2>/dev/null")
                        .c_str()) != 0) {
      return;
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 3);  // open across the exec
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const char* argv[] = {
        "Xvfb", "-displayfd", "3",     "-screen",  "0",     screen.c_str(),     "-nolisten",
        "tcp",  "-ardelay",   "30000", "-noreset", "-auth", authority_.c_str(), nullptr};
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // The number comes once the server listens, ended by a newline.
    std::string number;
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (pid_ > 0 && number.find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < end) {
      pollfd fd{out[0], POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) continue;
      char buffer[32];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;  // the server ended
      number.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    if (number.find('\n') == std::string::npos) return;
    const std::string display = ":" + number.substr(0, number.find('\n'));
    if (std::system(("xauth -q -f " + Quoted(authority_) + " add " + display + " . " + cookie +
                     " 2>/dev/null")
                        .c_str()) == 0) {
      display_ = display;
    }
  }
  ~VirtualScreen() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      if (!WaitExit(pid_, kPatience)) kill(pid_, SIGKILL);
    }
    if (!dir_.empty()) {
      std::error_code error;
      fs::remove_all(dir_, error);
    }
  }
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;
  // DISPLAY=... XAUTHORITY=..., for a client's environment.
  std::vector<std::string> Environment() const {
    return {"DISPLAY=" + display_, "XAUTHORITY=" + authority_};
  }
  const std::string& Display() const { return display_; }
  const std::string& Authority() const { return authority_; }

 private:
  // 128 random bits in hex, as an MIT-MAGIC-COOKIE-1 is.
  static std::string Cookie() {
    std::random_device random;
    std::string hex;
    for (int i = 0; i < 4; ++i) {
      char word[9];
      std::snprintf(word, sizeof word, "%08x", random());
      hex += word;
    }
    return hex;
  }

  pid_t pid_ = -1;
  std::string dir_, authority_, display_;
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
