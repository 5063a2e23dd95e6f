#pragma once
// A run's OPL2 register writes as a VGM 1.51 file: a YM3812 at 3,579,545 Hz, each write
// placed on the format's 44,100 Hz grid from its own machine time (so the rounding never
// adds up) and where a player puts it in the chip sample the machine did, no loop point,
// and a GD3 tag that names the tune.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock.h"

namespace host {

inline constexpr uint32_t kVgmSampleRate = 44100;
inline constexpr uint32_t kVgmYm3812Clock = 3579545;
inline constexpr uint32_t kVgmVersion = 0x151;
inline constexpr size_t kVgmHeaderSize = 0x100;
inline constexpr uint16_t kOplIndexPort = 0x388;
inline constexpr uint16_t kOplDataPort = 0x389;

// The VGM sample nearest to machine time t (0 before the start).
uint64_t VgmSampleAt(pc::TimeNs t);
// The first chip sample (49,716 Hz) that begins at or after VGM sample `vgm_sample`: a
// write there falls inside the chip sample before it, as a write the machine makes at a
// time falls inside the chip sample it is made in.
uint64_t ChipSampleAt(uint64_t vgm_sample);
// Where a write made at machine time t is stored: the nearest VGM sample, or a neighbour
// of it when that one plays the write in the chip sample the machine did. The VGM grid is
// coarser than the chip's: about one chip sample in nine has no VGM sample, and a write
// made in one keeps the nearest.
uint64_t VgmSampleOfWrite(pc::TimeNs t);

class VgmWriter {
 public:
  // A register write at machine time `time`. Times never go back: a write stamped before
  // the one ahead of it lands in that one's sample.
  void Write(pc::TimeNs time, uint8_t reg, uint8_t value);
  // A port write as the bus saw it: 388h latches the index, 389h writes the latched
  // register; a 16-bit write is its low byte at `port` and, one bus cycle later, its high
  // byte at port + 1.
  void PortWritten(pc::TimeNs time, uint16_t port, uint16_t value, bool wide);

  size_t Writes() const { return writes_; }

  // The whole file, its last wait reaching `end`; `title` is the GD3 track name. Empty,
  // with the reason in *error, when the run outgrew what a VGM file's 32-bit fields hold.
  std::vector<uint8_t> File(pc::TimeNs end, std::u16string_view title, std::string* error) const;

 private:
  std::vector<uint8_t> commands_;
  uint64_t sample_ = 0;  // where the commands so far have brought the clock
  size_t writes_ = 0;
  uint8_t index_ = 0;
  bool full_ = false;
};

// CP437 text (a module's description) as a GD3 string: UTF-16, control bytes (line breaks
// among them) as blanks, trailing blanks dropped.
std::u16string Gd3Text(std::string_view cp437);

}  // namespace host
