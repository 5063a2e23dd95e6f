#pragma once
// The VGA's CRT controller and its input status register, as the program reaches them:
// index and data at 3D4h/3D5h, and the input status at 3DAh, whose bit 3 is high during
// the vertical retrace.
//
// Two moments have names. EmulatedMachine::TakeUpFrame is where a frame takes up the start
// address (0Ch/0Dh), the preset row scan (08h) and the cursor registers (DisplayOf): once,
// as the frame begins at the end of its retrace, so a register written after it shows
// from the next frame on. The retrace edges
// (InRetrace, NextRetraceEdge) place the retrace before each frame's start, and the
// input status answers from them.
//
// The frame takes up two settings of the VGA's other units with the same latch: the
// attribute controller's blink bit and line graphics, and the sequencer's 8- or 9-dot
// clocking. Both units live here, beside the CRTC, so that the latch and the BIOS's mode
// set reach all three at once. Over what the program wrote stand the user's settings
// (VgaOverride): a front-end's monitor options, which a mode set leaves alone.
#include <array>
#include <cstdint>
#include <optional>

#include "pc/clock.h"
#include "pc/vga_display.h"
#include "vga_attribute_controller.h"
#include "vga_sequencer.h"

namespace pc {

class VgaCrtc {
 public:
  // The registers that change the picture here.
  static constexpr uint8_t kPresetRowScan = 0x08;  // bits 0-4: first scan line of the top row
  static constexpr uint8_t kCursorStart = 0x0A;    // bit 5 set: cursor off
  static constexpr uint8_t kCursorEnd = 0x0B;
  static constexpr uint8_t kStartAddressHigh = 0x0C, kStartAddressLow = 0x0D;  // in cells
  static constexpr uint8_t kCursorLocationHigh = 0x0E, kCursorLocationLow = 0x0F;
  // The input status during the retrace: bit 3 vertical retrace, and bit 0, display
  // disabled, which is high through the retrace too.
  static constexpr uint8_t kStatusInRetrace = 0x09;

  // `retrace_length`: how long before each frame's start the input status reports the
  // retrace (the machine's clock chooses it).
  explicit VgaCrtc(TimeNs retrace_length = kRetraceNs) : retrace_length_(retrace_length) {
    ResetForTextMode();
  }

  // Mode 3 as the BIOS sets it up: start 0, preset row scan 0, cursor lines 6-7 at 0;
  // the attribute controller and the sequencer at their mode-3 values. The user's
  // settings stay.
  void ResetForTextMode();

  VgaAttributeController& Attribute() { return attribute_; }
  const VgaAttributeController& Attribute() const { return attribute_; }
  VgaSequencer& Sequencer() { return sequencer_; }
  const VgaSequencer& Sequencer() const { return sequencer_; }

  // The user's settings; a width other than 8 or 9 is a caller's mistake and throws
  // std::invalid_argument. The next frame shows them.
  void SetOverride(const VgaOverride& settings);
  const VgaOverride& Override() const { return override_; }

  void WriteIndex(uint8_t value) { index_ = value; }
  void WriteData(uint8_t value);
  uint8_t ReadIndex() const { return index_; }
  uint8_t ReadData() const { return index_ < registers_.size() ? registers_[index_] : 0xFF; }

  uint8_t Register(uint8_t index) const { return registers_.at(index); }
  // Cursor location (0Eh/0Fh), in cells.
  uint16_t CursorAddress() const {
    return static_cast<uint16_t>(registers_[kCursorLocationHigh] << 8 |
                                 registers_[kCursorLocationLow]);
  }
  void SetCursorAddress(uint16_t cell) {
    registers_[kCursorLocationHigh] = cell >> 8;
    registers_[kCursorLocationLow] = cell & 0xFF;
  }
  // Cursor shape: start line (0Ah) in the high byte, end line (0Bh) in the low byte.
  uint16_t CursorShape() const {
    return static_cast<uint16_t>(registers_[kCursorStart] << 8 | registers_[kCursorEnd]);
  }
  void SetCursorShape(uint16_t shape) {
    registers_[kCursorStart] = static_cast<uint8_t>(shape >> 8);
    registers_[kCursorEnd] = static_cast<uint8_t>(shape & 0xFF);
  }

  // The display state the registers and settings make now, as frame `frame` would show
  // it. A frame takes it up once, as it begins (EmulatedMachine::TakeUpFrame).
  DisplayState DisplayOf(const uint8_t* memory, int64_t frame) const;

  // The input status register is read in two steps, so that the machine can run its
  // clock in between: a poll that sees the same bit as the previous read, with no edge
  // in between, waits for the next edge, and so a retrace wait loop costs no host time.
  // When a read at `now` is answered: now, or the next edge.
  TimeNs StatusReadTime(TimeNs now) const;
  // The register as a read answered at `at` sees it (the edge it waited for, even when
  // a live host woke up late); the next poll is compared with this read.
  uint8_t ReadInputStatus(TimeNs at);

  // Vertical retrace: the `length` ns before each frame's start (frame 0 starts at 0
  // without one).
  static bool InRetrace(TimeNs t, TimeNs length = kRetraceNs);
  // The first moment after t at which InRetrace changes.
  static TimeNs NextRetraceEdge(TimeNs t, TimeNs length = kRetraceNs);

 private:
  std::array<uint8_t, 0x19> registers_{};
  uint8_t index_ = 0;
  VgaAttributeController attribute_;
  VgaSequencer sequencer_;
  VgaOverride override_;
  TimeNs retrace_length_;
  bool last_retrace_bit_ = false;
  TimeNs last_status_read_ = -1;  // none yet
};

}  // namespace pc
