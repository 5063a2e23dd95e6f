#include "headless/vgm_writer.h"

#include <algorithm>
#include <array>
#include <limits>

#include "host/cp437.h"
#include "pc/opl2_chip.h"
#include "pc/ports.h"

namespace host {

namespace {

constexpr uint8_t kYm3812Write = 0x5A;
constexpr uint8_t kWait = 0x61;
constexpr uint8_t kWait735 = 0x62;
constexpr uint8_t kWait882 = 0x63;
constexpr uint8_t kEnd = 0x66;
constexpr uint8_t kShortWait = 0x70;  // 7n: n + 1 samples
constexpr uint32_t kMaxWait = 0xFFFF;
// Far beyond any tune (an hour of the carried music is about 20 MB); the file's offsets
// are 32-bit, and memory is not endless.
constexpr size_t kMaxCommandBytes = size_t{1} << 28;

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void AppendWait(std::vector<uint8_t>& out, uint64_t samples) {
  while (samples > 0) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(samples, kMaxWait));
    if (n == 735) {
      out.push_back(kWait735);
    } else if (n == 882) {
      out.push_back(kWait882);
    } else if (n <= 16) {
      out.push_back(static_cast<uint8_t>(kShortWait | (n - 1)));
    } else {
      out.insert(out.end(), {kWait, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)});
    }
    samples -= n;
  }
}

// GD3 1.00: "Gd3 ", the version, the length of what follows, then eleven 0-terminated
// UTF-16LE strings: track, game, system and author (each English, then Japanese), the
// release date, who made the file, notes.
std::vector<uint8_t> Gd3Tag(std::u16string_view title) {
  const std::array<std::u16string_view, 11> fields = {title, u"", u"Vuriduz", u"", u"", u"",
                                                      u"",   u"", u"",        u"", u""};
  std::vector<uint8_t> strings;
  for (const std::u16string_view field : fields) {
    for (const char16_t c : field) {
      strings.push_back(static_cast<uint8_t>(c));
      strings.push_back(static_cast<uint8_t>(c >> 8));
    }
    strings.insert(strings.end(), {0, 0});
  }
  std::vector<uint8_t> tag(12);
  std::copy_n("Gd3 ", 4, tag.begin());
  Put32(&tag[4], 0x100);
  Put32(&tag[8], static_cast<uint32_t>(strings.size()));
  tag.insert(tag.end(), strings.begin(), strings.end());
  return tag;
}

}  // namespace

uint64_t VgmSampleAt(pc::TimeNs t) {
  if (t <= 0) return 0;
  // Nearest, halves up: (2 t r + 1e9) / 2e9.
  return static_cast<uint64_t>((static_cast<__int128>(t) * 2 * kVgmSampleRate + pc::kNsPerSecond) /
                               (2 * pc::kNsPerSecond));
}

uint64_t ChipSampleAt(uint64_t vgm_sample) {
  const auto scaled = static_cast<unsigned __int128>(vgm_sample) * pc::Opl2Chip::kSampleRate;
  return static_cast<uint64_t>((scaled + kVgmSampleRate - 1) / kVgmSampleRate);
}

uint64_t VgmSampleOfWrite(pc::TimeNs t) {
  const uint64_t nearest = VgmSampleAt(t);
  if (t <= 0) return nearest;
  // Keep the write inside the chip sample it was made in: the one before the first that
  // begins at or after it.
  const auto chip = static_cast<uint64_t>(
      (static_cast<__int128>(t) * pc::Opl2Chip::kSampleRate + pc::kNsPerSecond - 1) /
      pc::kNsPerSecond);
  if (ChipSampleAt(nearest) == chip) return nearest;
  if (nearest > 0 && ChipSampleAt(nearest - 1) == chip) return nearest - 1;
  if (ChipSampleAt(nearest + 1) == chip) return nearest + 1;
  return nearest;
}

void VgmWriter::Write(pc::TimeNs time, uint8_t reg, uint8_t value) {
  if (full_) return;
  // Each write's sample comes from its own time, the wait is the difference: a rounding
  // error never carries over to the next write.
  const uint64_t sample = std::max(VgmSampleOfWrite(time), sample_);
  AppendWait(commands_, sample - sample_);
  sample_ = sample;
  commands_.insert(commands_.end(), {kYm3812Write, reg, value});
  ++writes_;
  if (commands_.size() > kMaxCommandBytes) full_ = true;
}

void VgmWriter::PortWritten(pc::TimeNs time, uint16_t port, uint16_t value, bool wide) {
  const int bytes = wide ? 2 : 1;
  for (int i = 0; i < bytes; ++i) {
    const auto at = static_cast<uint16_t>(port + i);
    const auto byte = static_cast<uint8_t>(value >> (8 * i));
    if (at == kOplIndexPort) index_ = byte;
    if (at == kOplDataPort) Write(time + i * pc::kPortAccessNs, index_, byte);
  }
}

std::vector<uint8_t> VgmWriter::File(pc::TimeNs end, std::u16string_view title,
                                     std::string* error) const {
  const uint64_t total = std::max(VgmSampleAt(end), sample_);
  if (full_ || total > std::numeric_limits<uint32_t>::max()) {
    if (error) *error = "the run is too long for a VGM file";
    return {};
  }
  std::vector<uint8_t> file(kVgmHeaderSize, 0);
  file.insert(file.end(), commands_.begin(), commands_.end());
  std::vector<uint8_t> tail;
  AppendWait(tail, total - sample_);
  tail.push_back(kEnd);
  file.insert(file.end(), tail.begin(), tail.end());
  const size_t gd3_at = file.size();
  const std::vector<uint8_t> gd3 = Gd3Tag(title);
  file.insert(file.end(), gd3.begin(), gd3.end());

  // Offsets are relative to the field that holds them.
  std::copy_n("Vgm ", 4, file.begin());
  Put32(&file[0x04], static_cast<uint32_t>(file.size() - 0x04));
  Put32(&file[0x08], kVgmVersion);
  Put32(&file[0x14], static_cast<uint32_t>(gd3_at - 0x14));
  Put32(&file[0x18], static_cast<uint32_t>(total));
  // 1Ch loop offset and 20h loop samples stay 0: the tune is played once.
  Put32(&file[0x34], static_cast<uint32_t>(kVgmHeaderSize - 0x34));
  Put32(&file[0x50], kVgmYm3812Clock);
  return file;
}

std::u16string Gd3Text(std::string_view cp437) {
  std::u16string text;
  for (const char c : cp437) {
    const auto byte = static_cast<uint8_t>(c);
    // Every CP437 glyph is in the Basic Multilingual Plane.
    text.push_back(byte < 0x20 ? u' ' : static_cast<char16_t>(Cp437ToUnicode(byte)));
  }
  while (!text.empty() && text.back() == u' ') text.pop_back();
  return text;
}

}  // namespace host
