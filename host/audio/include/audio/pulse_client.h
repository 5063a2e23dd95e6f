#pragma once
// PulseAudio's client library, asked to connect where no server is, makes ~/.config/pulse,
// a runtime directory under $TMPDIR and a link between them, and may start a daemon; it is
// loaded by SDL's own driver and by ALSA's default device alike. Where no server can be
// there, the client is pointed at an address that never exists, for this process only.
#include <string_view>

namespace host {

// Whether a PulseAudio (or PipeWire) server may answer: $PULSE_SERVER, a socket in the
// runtime directory ($PULSE_RUNTIME_PATH, $XDG_RUNTIME_DIR/pulse, /run/pulse), or a
// default-server in a client.conf.
bool PulseServerLikely();

// Whether client.conf's text names a default-server.
bool NamesDefaultServer(std::string_view client_conf);

// Where no server is likely: PULSE_SERVER set to the address that never exists, decided at
// the first call (make it before any thread that reads the environment starts). True when
// the client is kept from every server so.
bool KeepPulseClientFromWriting();

}  // namespace host
