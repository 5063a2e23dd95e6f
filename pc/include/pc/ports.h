#pragma once
// The ports of the machine's I/O map by name, and how long an access to one takes: what a
// front-end's log of port writes sees.
#include <cstdint>

#include "pc/clock.h"

namespace pc {

// How long one 8-bit port access holds the bus: an ISA I/O cycle of an AT-class machine,
// five clocks of its 8.33 MHz bus clock (120 ns each: the cycle itself and the wait states
// the bus controller adds for an 8-bit device). It is what the OPL2's documentation counts
// on when it has a program wait 3.3 us with 6 status reads and 23 us with 35: 0.55 and
// 0.66 us a read. A 16-bit access to these 8-bit ports is two such cycles.
inline constexpr TimeNs kPortAccessNs = 600;

namespace port {
inline constexpr uint16_t kPicCommand = 0x20;    // interrupt controller: EOI
inline constexpr uint16_t kPicMask = 0x21;       // interrupt controller: mask
inline constexpr uint16_t kPitChannel0 = 0x40;   // interval timer: channel 0 count
inline constexpr uint16_t kPitControl = 0x43;    // interval timer: mode and latch commands
inline constexpr uint16_t kOplIndex = 0x388;     // OPL2: register index; reads the status
inline constexpr uint16_t kOplData = 0x389;      // OPL2: register data
inline constexpr uint16_t kCrtcIndex = 0x3D4;    // VGA CRT controller: register index
inline constexpr uint16_t kCrtcData = 0x3D5;     // VGA CRT controller: register data
inline constexpr uint16_t kInputStatus = 0x3DA;  // VGA input status (bit 3: retrace)

inline constexpr uint16_t kAttributeIndex = 0x3C0;  // VGA attribute controller: index, data
inline constexpr uint16_t kAttributeData = 0x3C1;   // VGA attribute controller: data read
inline constexpr uint16_t kSequencerIndex = 0x3C4;  // VGA sequencer: register index
inline constexpr uint16_t kSequencerData = 0x3C5;   // VGA sequencer: register data
}  // namespace port

}  // namespace pc
