#pragma once
// The SAUCE record: the 128-byte metadata record an art file may end with. One reader of
// its layout for everyone: the browser's probe (which keeps the bytes and shows title and
// author), the monitor (which follows the flags of a character picture) and the gallery
// (which lists every field). The fields are fixed-length and kept as stored: text fields
// are the bytes as they stand, blank- or NUL-padded, never trimmed here.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vuriduz {

inline constexpr size_t kSauceRecordSize = 128;

// Where a field lies in the record.
struct SauceField {
  size_t Offset;
  size_t Length;
};

namespace sauce {
inline constexpr SauceField kId{0, 5};  // "SAUCE"
inline constexpr SauceField kVersion{5, 2};
inline constexpr SauceField kTitle{7, 35};
inline constexpr SauceField kAuthor{42, 20};
inline constexpr SauceField kGroup{62, 20};
inline constexpr SauceField kDate{82, 8};  // CCYYMMDD
inline constexpr SauceField kFileSize{90, 4};
inline constexpr SauceField kDataType{94, 1};
inline constexpr SauceField kFileType{95, 1};
inline constexpr SauceField kTInfo1{96, 2};
inline constexpr SauceField kTInfo2{98, 2};
inline constexpr SauceField kTInfo3{100, 2};
inline constexpr SauceField kTInfo4{102, 2};
inline constexpr SauceField kComments{104, 1};
inline constexpr SauceField kFlags{105, 1};
inline constexpr SauceField kTInfoS{106, 22};  // the font's name, for character pictures

inline constexpr uint8_t kCharacterData = 1;  // data type
inline constexpr uint8_t kAnsiFile = 1;       // file type, with character data
}  // namespace sauce

using SauceBytes = std::array<uint8_t, kSauceRecordSize>;

// Whether the 128 bytes begin with the record's id, "SAUCE" exactly (case and all). The
// version and the rest are not looked at: any record with the id counts.
constexpr bool HasSauceId(std::span<const uint8_t, kSauceRecordSize> bytes) {
  constexpr std::string_view id = "SAUCE";
  for (size_t i = 0; i < id.size(); ++i)
    if (bytes[i] != static_cast<uint8_t>(id[i])) return false;
  return true;
}

// The monitor settings a character picture's flags ask for.
enum class LetterSpacing : uint8_t { kUnsaid, kEightDots, kNineDots };
enum class SauceAspect : uint8_t { kUnsaid, kLegacy, kSquare };
struct PictureFlags {
  bool NonBlink = false;  // iCE colours
  LetterSpacing Spacing = LetterSpacing::kUnsaid;
  SauceAspect Aspect = SauceAspect::kUnsaid;
};

class SauceRecord {
 public:
  // The record in the last 128 bytes of `tail` (a whole file will do); none when there are
  // fewer bytes or they do not begin with the id.
  static std::optional<SauceRecord> Of(std::span<const uint8_t> tail);
  explicit SauceRecord(const SauceBytes& bytes) : bytes_(bytes) {}

  const SauceBytes& Bytes() const { return bytes_; }
  std::string_view Text(SauceField field) const {
    return {reinterpret_cast<const char*>(bytes_.data() + field.Offset), field.Length};
  }
  std::string_view Title() const { return Text(sauce::kTitle); }
  std::string_view Author() const { return Text(sauce::kAuthor); }
  std::string_view Group() const { return Text(sauce::kGroup); }
  std::string_view Date() const { return Text(sauce::kDate); }
  std::string_view FontName() const { return Text(sauce::kTInfoS); }
  uint32_t FileSize() const;  // little-endian, as stored
  uint8_t DataType() const { return bytes_[sauce::kDataType.Offset]; }
  uint8_t FileType() const { return bytes_[sauce::kFileType.Offset]; }
  uint16_t TInfo(int n) const;  // n = 1..4, little-endian
  uint8_t Comments() const { return bytes_[sauce::kComments.Offset]; }
  uint8_t Flags() const { return bytes_[sauce::kFlags.Offset]; }

  // The flags of an ANSI picture (character data, file type 1), the only kind whose flags
  // the monitor follows:
  //   bit 0      non-blink: iCE colours
  //   bits 1-2   letter spacing: 01 8 dots, 10 9 dots, 00 unsaid
  //   bits 3-4   aspect: 01 the legacy 4:3 stretch, 10 square pixels, 00 unsaid
  // None for another kind of file, or when either pair holds the reserved 11: such a
  // record is one to ignore altogether.
  std::optional<PictureFlags> AnsiPictureFlags() const;

 private:
  SauceBytes bytes_;
};

inline std::optional<SauceRecord> SauceRecord::Of(std::span<const uint8_t> tail) {
  if (tail.size() < kSauceRecordSize) return std::nullopt;
  SauceBytes bytes;
  const std::span<const uint8_t> last = tail.last(kSauceRecordSize);
  std::copy(last.begin(), last.end(), bytes.begin());
  if (!HasSauceId(bytes)) return std::nullopt;
  return SauceRecord(bytes);
}

inline uint32_t SauceRecord::FileSize() const {
  const uint8_t* p = bytes_.data() + sauce::kFileSize.Offset;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline uint16_t SauceRecord::TInfo(int n) const {
  if (n < 1 || n > 4) return 0;
  const uint8_t* p = bytes_.data() + sauce::kTInfo1.Offset + 2 * static_cast<size_t>(n - 1);
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline std::optional<PictureFlags> SauceRecord::AnsiPictureFlags() const {
  if (DataType() != sauce::kCharacterData || FileType() != sauce::kAnsiFile) return std::nullopt;
  const uint8_t flags = Flags();
  const int spacing = flags >> 1 & 3, aspect = flags >> 3 & 3;
  if (spacing == 3 || aspect == 3) return std::nullopt;
  PictureFlags picture;
  picture.NonBlink = (flags & 0x01) != 0;
  picture.Spacing = static_cast<LetterSpacing>(spacing);
  picture.Aspect = static_cast<SauceAspect>(aspect);
  return picture;
}

}  // namespace vuriduz
