#pragma once
// Finds out whether one file of the catalogue ends in a SAUCE record and keeps its last
// 128 bytes, so the browser can show title and author. Each file is tried once per scan.
#include <cstdint>

#include "base/sauce_record.h"
#include "browser/catalogue.h"
#include "pc/services.h"

namespace vuriduz {

class SauceProbe {
 public:
  explicit SauceProbe(pc::Services& machine);

  // For a PlainFile entry with Probed 0: marks it probed and, when the file's last 128
  // bytes begin with "SAUCE", makes it a SauceFile. Any failure leaves it PlainFile and
  // leaves no pending I/O error behind.
  void ProbeSauce(CatalogueEntry& entry);

 private:
  pc::Services& machine_;
};

}  // namespace vuriduz
