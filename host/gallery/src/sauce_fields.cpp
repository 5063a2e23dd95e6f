#include "gallery/sauce_fields.h"

#include <cstring>

#include "host/cp437.h"

namespace host::gallery {

namespace {

// Offsets in the record.
constexpr size_t kVersion = 5, kTitle = 7, kAuthor = 42, kGroup = 62, kDate = 82, kFileSize = 90,
                 kDataType = 94, kFileType = 95, kTInfo1 = 96, kComments = 104, kFlags = 105,
                 kTInfoS = 106;

// CP437 text of a fixed-width field in UTF-8; a NUL ends it, trailing blanks are padding.
std::string Text(std::span<const uint8_t> field) {
  size_t end = 0;
  while (end < field.size() && field[end] != 0) ++end;
  while (end > 0 && field[end - 1] == ' ') --end;
  std::string out;
  for (size_t i = 0; i < end; ++i) AppendCp437(out, field[i]);
  return out;
}

uint16_t Word(std::span<const uint8_t> r, size_t at) {
  return static_cast<uint16_t>(r[at] | r[at + 1] << 8);
}

}  // namespace

std::optional<SauceFields> ReadSauceFields(std::span<const uint8_t> tail) {
  if (tail.size() < kSauceSize) return std::nullopt;
  const std::span<const uint8_t> r = tail.last(kSauceSize);
  if (std::memcmp(r.data(), "SAUCE", 5) != 0) return std::nullopt;
  SauceFields f;
  f.Version = Text(r.subspan(kVersion, 2));
  f.Title = Text(r.subspan(kTitle, 35));
  f.Author = Text(r.subspan(kAuthor, 20));
  f.Group = Text(r.subspan(kGroup, 20));
  f.Date = Text(r.subspan(kDate, 8));
  f.FileSize = static_cast<uint32_t>(Word(r, kFileSize) | Word(r, kFileSize + 2) << 16);
  f.DataType = r[kDataType];
  f.FileType = r[kFileType];
  f.TInfo1 = Word(r, kTInfo1);
  f.TInfo2 = Word(r, kTInfo1 + 2);
  f.TInfo3 = Word(r, kTInfo1 + 4);
  f.TInfo4 = Word(r, kTInfo1 + 6);
  f.CommentCount = r[kComments];
  f.Flags = r[kFlags];
  f.FontName = Text(r.subspan(kTInfoS, 22));
  // The comment block sits right before the record; a count the file has no room for,
  // or a block without its header, gives no comments.
  const size_t block = kCommentHeader + size_t{f.CommentCount} * kCommentLine;
  if (f.CommentCount > 0 && tail.size() >= kSauceSize + block) {
    const std::span<const uint8_t> c = tail.subspan(tail.size() - kSauceSize - block, block);
    if (std::memcmp(c.data(), "COMNT", kCommentHeader) == 0) {
      for (size_t i = 0; i < f.CommentCount; ++i)
        f.Comments.push_back(Text(c.subspan(kCommentHeader + i * kCommentLine, kCommentLine)));
    }
  }
  return f;
}

}  // namespace host::gallery
