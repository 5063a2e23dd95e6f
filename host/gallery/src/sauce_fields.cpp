#include "gallery/sauce_fields.h"

#include <cstring>
#include <string_view>

#include "host/cp437.h"

namespace host::gallery {

namespace {

// CP437 text of a fixed-width field in UTF-8; a NUL ends it, trailing blanks are padding.
std::string Text(std::string_view field) {
  field = field.substr(0, field.find('\0'));
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  std::string out;
  for (const char c : field) AppendCp437(out, static_cast<uint8_t>(c));
  return out;
}

}  // namespace

std::optional<SauceFields> ReadSauceFields(std::span<const uint8_t> tail) {
  const std::optional<vuriduz::SauceRecord> record = vuriduz::SauceRecord::Of(tail);
  if (!record) return std::nullopt;
  SauceFields f;
  f.Version = Text(record->Text(vuriduz::sauce::kVersion));
  f.Title = Text(record->Title());
  f.Author = Text(record->Author());
  f.Group = Text(record->Group());
  f.Date = Text(record->Date());
  f.FileSize = record->FileSize();
  f.DataType = record->DataType();
  f.FileType = record->FileType();
  f.TInfo1 = record->TInfo(1);
  f.TInfo2 = record->TInfo(2);
  f.TInfo3 = record->TInfo(3);
  f.TInfo4 = record->TInfo(4);
  f.CommentCount = record->Comments();
  f.Flags = record->Flags();
  f.FontName = Text(record->FontName());
  // The comment block sits right before the record; a count the file has no room for,
  // or a block without its header, gives no comments.
  const size_t block = kCommentHeader + size_t{f.CommentCount} * kCommentLine;
  if (f.CommentCount > 0 && tail.size() >= vuriduz::kSauceRecordSize + block) {
    const std::span<const uint8_t> c =
        tail.subspan(tail.size() - vuriduz::kSauceRecordSize - block, block);
    if (std::memcmp(c.data(), "COMNT", kCommentHeader) == 0) {
      for (size_t i = 0; i < f.CommentCount; ++i) {
        const auto* line =
            reinterpret_cast<const char*>(c.data() + kCommentHeader + i * kCommentLine);
        f.Comments.push_back(Text(std::string_view(line, kCommentLine)));
      }
    }
  }
  return f;
}

}  // namespace host::gallery
