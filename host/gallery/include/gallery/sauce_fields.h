#pragma once
// Every field of a file's SAUCE record as the gallery's index lists them: the record
// (base/sauce_record.h reads it) with its text fields in UTF-8, their padding taken off,
// and the lines of its comment block, the 5 + 64 x N bytes before the record ("COMNT"
// and N lines of 64 characters) when the record says it has one and it is there.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/sauce_record.h"

namespace host::gallery {

inline constexpr size_t kCommentLine = 64;
inline constexpr size_t kCommentHeader = 5;  // "COMNT"
// The most the record and its comments take at the end of a file: 255 lines.
inline constexpr size_t kSauceTailMax =
    vuriduz::kSauceRecordSize + kCommentHeader + 255 * kCommentLine;

struct SauceFields {
  std::string Version, Title, Author, Group, Date;
  uint32_t FileSize = 0;
  uint8_t DataType = 0, FileType = 0;
  uint16_t TInfo1 = 0, TInfo2 = 0, TInfo3 = 0, TInfo4 = 0;
  uint8_t CommentCount = 0;  // as the record says
  uint8_t Flags = 0;
  std::string FontName;               // TInfoS
  std::vector<std::string> Comments;  // the lines found (none when the block is missing)
};

// The record at the end of `tail` (the file's last bytes, as many as kSauceTailMax or
// the whole file); none without one.
std::optional<SauceFields> ReadSauceFields(std::span<const uint8_t> tail);

}  // namespace host::gallery
