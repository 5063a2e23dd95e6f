#pragma once
// The ports of the machine's I/O map by name, and how long an access to one takes: what a
// front-end's log of port writes sees.
#include <cstdint>

#include "pc/clock.h"

namespace pc {

// How long one 8-bit port access holds the bus: about 1 us on an ISA bus, the figure systems
// count on when they write an unused port as a 1 us delay. The OPL2 needs it: its die takes
// a data write no sooner than 4.75 us after the index and the next index no sooner than
// 21.2 us after the data, and the player's 6 and 22 settle reads make 7 and 23 us of it
// (at 0.6 us they made 4.2 and 13.8, and a card would lose about a third of the writes).
// A 16-bit access to these 8-bit ports is two such cycles.
inline constexpr TimeNs kPortAccessNs = 1000;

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
