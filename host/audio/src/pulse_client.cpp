#include "audio/pulse_client.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace host {

namespace {

namespace fs = std::filesystem;

// A socket below /dev/null: no one can make it, so the client fails at once, writing
// nothing.
constexpr const char* kNoServer = "unix:/dev/null/no-server";
// Larger client.conf files are not read: no real one comes near.
constexpr std::streamsize kMaxClientConf = 64 * 1024;

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

bool FileNamesDefaultServer(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string text(static_cast<size_t>(kMaxClientConf), '\0');
  in.read(text.data(), kMaxClientConf);
  text.resize(static_cast<size_t>(in.gcount()));
  return NamesDefaultServer(text);
}

// The client.conf files the library reads: $PULSE_CLIENTCONFIG alone where set, else the
// system's (and its .d directory) and the user's.
bool ClientConfNamesServer() {
  if (const char* file = Variable("PULSE_CLIENTCONFIG")) return FileNamesDefaultServer(file);
  if (FileNamesDefaultServer("/etc/pulse/client.conf")) return true;
  std::error_code error;
  for (fs::directory_iterator it("/etc/pulse/client.conf.d", error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().extension() == ".conf" && FileNamesDefaultServer(it->path())) return true;
  }
  fs::path user;
  if (const char* config = Variable("XDG_CONFIG_HOME")) {
    user = fs::path(config) / "pulse" / "client.conf";
  } else if (const char* home = Variable("HOME")) {
    user = fs::path(home) / ".config" / "pulse" / "client.conf";
  }
  return !user.empty() && FileNamesDefaultServer(user);
}

}  // namespace

bool NamesDefaultServer(std::string_view text) {
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == ';' || line[start] == '#') continue;
    std::string_view rest = std::string_view(line).substr(start);
    if (!rest.starts_with("default-server")) continue;
    rest.remove_prefix(std::string_view("default-server").size());
    const size_t equals = rest.find_first_not_of(" \t");
    if (equals == std::string_view::npos || rest[equals] != '=') continue;
    if (rest.substr(equals + 1).find_first_not_of(" \t\r") != std::string_view::npos) return true;
  }
  return false;
}

bool PulseServerLikely() {
  if (Variable("PULSE_SERVER") != nullptr) return true;
  if (const char* runtime = Variable("PULSE_RUNTIME_PATH")) {
    if (Exists(fs::path(runtime) / "native")) return true;
  }
  if (const char* runtime = Variable("XDG_RUNTIME_DIR")) {
    if (Exists(fs::path(runtime) / "pulse" / "native")) return true;
  }
  return Exists("/run/pulse/native") || ClientConfNamesServer();
}

bool KeepPulseClientFromWriting() {
  // Decided once: after it PULSE_SERVER is set either way.
  static const bool kept = !PulseServerLikely() && setenv("PULSE_SERVER", kNoServer, 1) == 0;
  return kept;
}

}  // namespace host
