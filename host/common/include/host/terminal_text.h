#pragma once
// What a terminal is sent: 24-bit SGR colours, a screen's coloured text, and writing it
// all out.
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/vga_display.h"

namespace host {

// Appends the SGR sequence that sets the foreground (or background) to 0x00RRGGBB.
void AppendColour(std::string& out, bool background, uint32_t rgb);

// The SGR-coloured text of the first `rows` rows and `columns` columns of a screen, CR LF
// after each; trailing blank cells and blank rows (blank on black) are dropped.
std::string ColouredText(const pc::DisplayState& display, int rows, int columns);

// Writes all of `text` to `fd`, through interruptions; stops at an error. False when
// the output has gone (a closed pipe, a terminal hung up).
bool WriteAll(int fd, const std::string& text);

// Writes `text` to a descriptor opened not to block, waiting for room for `timeout_ms` in
// all: a terminal that reads nothing is given up on. False when not all of it went.
bool WriteWithin(int fd, std::string_view text, int timeout_ms);

// Writes `text` to `fd` (a terminal or a pipe reopened not to block, so the shell's own
// descriptor keeps its mode) within `timeout_ms`; a file as WriteAll does.
bool WriteOrGiveUp(int fd, std::string_view text, int timeout_ms);

}  // namespace host
