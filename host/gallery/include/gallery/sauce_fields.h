#pragma once
// Every field of a file's SAUCE record, for the gallery's index. The record is the last
// 128 bytes of the file; its comment block, when it says it has one, the 5 + 64 x N bytes
// before it ("COMNT" and N lines of 64 characters). The text fields are CP437, padded
// with blanks or NULs; they are given here in UTF-8 with the padding taken off.
//
// The gallery parses the record itself until the base library's one reader of it is
// there; it then takes that reader's fields and keeps only the UTF-8 forms below.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace host::gallery {

inline constexpr size_t kSauceSize = 128;
inline constexpr size_t kCommentLine = 64;
inline constexpr size_t kCommentHeader = 5;  // "COMNT"
// The most the record and its comments take at the end of a file: 255 lines.
inline constexpr size_t kSauceTailMax = kSauceSize + kCommentHeader + 255 * kCommentLine;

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
// the whole file); none without "SAUCE" 128 bytes from the end.
std::optional<SauceFields> ReadSauceFields(std::span<const uint8_t> tail);

}  // namespace host::gallery
