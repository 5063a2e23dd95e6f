#pragma once
// The list the browser shows: subdirectories, the files matching the mask and the
// drives, in that order, in 256 fixed slots. Building it only lists names; SAUCE data
// is filled in later, one entry at a time, by the probe.
#include <array>
#include <cstdint>

#include "base/bounded_string.h"
#include "base/sauce_record.h"
#include "browser/listing_settings.h"
#include "pc/services.h"

namespace vuriduz {

enum class EntryKind : uint8_t {
  Drive = 0,
  Directory = 1,
  SauceFile = 2,
  PlainFile = 3,  // not probed yet, or probed without finding a record
  Empty = 4,      // a slot the current scan did not fill
};

struct CatalogueEntry {
  BoundedString<12> Name;  // 8.3 name, or "A:" for a drive
  EntryKind Kind = EntryKind::Empty;
  uint8_t Probed = 0;  // files only: 1 once the probe has looked
  SauceBytes Sauce{};  // the file's last 128 bytes, a record when SauceFile
};

class Catalogue {
 public:
  static constexpr int kSlotCount = 256;
  // Directories and files together; the drives come on top of it.
  static constexpr uint8_t kCatalogueLimit = 225;

  Catalogue(pc::Services& machine, const ListingSettings& settings);

  // Rebuilds the catalogue for the current directory (or for StartDirectory when a
  // change of directory before it failed).
  void ScanDirectory();
  // Opens slot `position` by moving slots position..used-1 up by one; the slots above
  // `used` are Empty, so nothing else needs to move.
  void ShiftEntriesUp(uint8_t position, uint8_t used);

  std::array<CatalogueEntry, kSlotCount> Entries;
  uint8_t EntryCount = 0;  // slots 0..EntryCount-1 are in use

 private:
  // Inserts in name order from slot `first` on; a name equal to one present goes first.
  void Insert(const CatalogueEntry& entry, uint8_t first, uint8_t& count);

  pc::Services& machine_;
  const ListingSettings& settings_;
};

}  // namespace vuriduz
