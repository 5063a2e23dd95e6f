#include "port_bus.h"

#include <stdexcept>
#include <utility>

namespace pc {

void PortBus::Claim(uint16_t port, Reader read, Writer write) {
  if (ClaimOf(port) != nullptr) throw std::logic_error("port claimed twice");
  claims_.push_back(PortClaim{port, std::move(read), std::move(write)});
}

const PortBus::PortClaim* PortBus::ClaimOf(uint16_t port) const {
  for (const PortClaim& claim : claims_) {
    if (claim.Port == port) return &claim;
  }
  return nullptr;
}

uint8_t PortBus::Read(uint16_t port) const {
  const PortClaim* claim = ClaimOf(port);
  return claim != nullptr && claim->Read ? claim->Read() : 0xFF;
}

void PortBus::Write(uint16_t port, uint8_t value) const {
  const PortClaim* claim = ClaimOf(port);
  if (claim != nullptr && claim->Write) claim->Write(value);
}

}  // namespace pc
