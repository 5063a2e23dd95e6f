#pragma once

namespace host {

// SDL asks the session bus to hold off the screensaver and for the input method. With
// no bus named (DBUS_SESSION_BUS_ADDRESS unset and none at $XDG_RUNTIME_DIR/bus), libdbus
// would look for dbus-launch along PATH and run it, which starts a bus daemon that
// outlives the viewer. Then the process is given an address libdbus refuses at once, so
// SDL goes on without a bus (the X server still keeps the screensaver off). A bus that
// is there is left for libdbus to find. Before SDL's video starts; our own environment
// only.
void KeepSessionBusFromLaunching();

}  // namespace host
