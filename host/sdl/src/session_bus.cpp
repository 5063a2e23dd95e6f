#include "session_bus.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace host {

void KeepSessionBusFromLaunching() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
    std::error_code error;
    if (std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", error)) return;
  }
  // No transport of that name: libdbus fails the connection without trying anything.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

}  // namespace host
