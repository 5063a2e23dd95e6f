#pragma once
// The port bus. Every device claims its ports (pc/ports.h names them) on the bus when the
// machine wires the device in (EmulatedMachine::ClaimPorts, which reads as the I/O map);
// In8 and Out8 go to whichever device claimed the port.
// An unclaimed port, or one whose device only listens or only answers, reads FFh and
// ignores writes, as a floating bus does.
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/clock.h"
#include "pc/ports.h"

namespace pc {

class PortBus {
 public:
  using Reader = std::function<uint8_t()>;
  using Writer = std::function<void(uint8_t value)>;

  // A device takes `port`: reads go to `read`, writes to `write` (either may be empty).
  // Each port is claimed once; a second claim is a wiring mistake and throws.
  void Claim(uint16_t port, Reader read, Writer write);

  uint8_t Read(uint16_t port) const;
  void Write(uint16_t port, uint8_t value) const;

 private:
  struct PortClaim {
    uint16_t Port;
    Reader Read;
    Writer Write;
  };
  const PortClaim* ClaimOf(uint16_t port) const;

  std::vector<PortClaim> claims_;  // a handful: a list is quicker than a map
};

}  // namespace pc
