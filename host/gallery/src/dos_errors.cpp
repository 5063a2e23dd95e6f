#include "gallery/dos_errors.h"

#include "pc/dos_codes.h"

namespace host::gallery {

std::string DosError(uint16_t code) {
  const char* name = nullptr;
  switch (code) {
    case pc::kDosFileNotFound:
      name = "file not found";
      break;
    case pc::kDosPathNotFound:
      name = "path not found";
      break;
    case pc::kDosAccessDenied:
      name = "access denied";
      break;
    case pc::kDosInvalidDrive:
      name = "invalid drive";
      break;
    case pc::kIoDiskRead:
      name = "read error";
      break;
    case pc::kIoFileNotOpen:
      name = "file not open";
      break;
    default:
      break;
  }
  // Appended piece by piece: g++ 12 warns falsely of an overlap in "..." + to_string().
  std::string text = "DOS error ";
  text += std::to_string(code);
  if (name) {
    text += " (";
    text += name;
    text += ')';
  }
  return text;
}

}  // namespace host::gallery
