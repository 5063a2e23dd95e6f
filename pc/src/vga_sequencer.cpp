#include "vga_sequencer.h"

namespace pc {

void VgaSequencer::ResetForTextMode() {
  registers_ = {0x03, 0x00, 0x03, 0x00, 0x02};
  index_ = 0;
}

}  // namespace pc
