#include "headless/vgm_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "headless/vgm_writer.h"
#include "pc/opl2_chip.h"

namespace host {

namespace {

constexpr size_t kMinHeaderSize = 0x40;  // every version's header has these fields
constexpr uint32_t kMinVersion = 0x100;
constexpr uint32_t kMaxVersion = 0x171;
constexpr uint32_t kClockMask = 0x3FFFFFFF;  // bit 30 asks for a second chip
// A YM3812 tune is a few megabytes at most; a larger file is not one of ours.
constexpr size_t kMaxFileSize = size_t{1} << 28;

uint32_t Get16(const uint8_t* p) {
  return p[0] | (p[1] << 8);
}
uint32_t Get32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%llXh", static_cast<unsigned long long>(v));
  return text;
}

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// The length (command byte included) of a command that is only stepped over; 0 for a
// byte that starts no command. Waits, the YM3812's write, data blocks and the end are
// handled by the reader itself.
size_t SkippedLength(uint8_t op, uint32_t version) {
  if (op >= 0x30 && op <= 0x3F) return 2;                         // second PSG, reserved
  if (op >= 0x40 && op <= 0x4E) return version >= 0x160 ? 3 : 2;  // reserved
  if (op == 0x4F || op == 0x50) return 2;                         // PSG
  if (op >= 0x51 && op <= 0x5F) return 3;                         // other Yamaha chips
  if (op == 0x68) return 12;                                      // PCM RAM write
  switch (op) {                                                   // DAC stream control
    case 0x90:
    case 0x91:
    case 0x95:
      return 5;
    case 0x92:
      return 6;
    case 0x93:
      return 11;
    case 0x94:
      return 2;
    default:
      break;
  }
  if (op >= 0xA0 && op <= 0xBF) return 3;  // second Yamaha chips (AAh: a second YM3812), others
  if (op >= 0xC0 && op <= 0xDF) return 4;
  if (op >= 0xE0) return 5;
  return 0;
}

// The GD3 tag's strings, as far as they are there. False when the tag is not one.
bool ReadGd3(const uint8_t* data, size_t at, size_t end, VgmTune& tune) {
  if (end < at || end - at < 12 || std::memcmp(data + at, "Gd3 ", 4) != 0) return false;
  const uint32_t length = Get32(data + at + 8);
  if (length > end - at - 12) return false;
  std::vector<std::u16string> fields(1);
  for (size_t p = at + 12; p + 1 < at + 12 + length && fields.size() <= 11; p += 2) {
    const auto c = static_cast<char16_t>(Get16(data + p));
    if (c == 0) {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  fields.resize(11);
  tune.Title = fields[0];
  tune.Game = fields[2];
  return true;
}

}  // namespace

bool ParseVgm(const uint8_t* data, size_t size, uint64_t max_samples, VgmTune& tune,
              std::string* error) {
  tune = VgmTune{};
  if (data == nullptr || size < kMinHeaderSize) {
    return Fail(error, "truncated: " + std::to_string(size) + " bytes, less than a VGM header");
  }
  if (std::memcmp(data, "Vgm ", 4) != 0) return Fail(error, "not a VGM file (no \"Vgm \" ident)");

  // Offsets in the header count from the field that holds them.
  size_t end = size;
  if (const uint32_t eof = Get32(data + 0x04); eof != 0) {
    const uint64_t claimed = uint64_t{eof} + 0x04;
    if (claimed > size) {
      return Fail(error, "truncated: its header says " + std::to_string(claimed) +
                             " bytes, the file has " + std::to_string(size));
    }
    if (claimed < kMinHeaderSize) return Fail(error, "its end-of-file offset lies in the header");
    end = static_cast<size_t>(claimed);
  }

  tune.Version = Get32(data + 0x08);
  if (tune.Version < kMinVersion || tune.Version > kMaxVersion) {
    return Fail(error, "VGM version " + Hex(tune.Version) + " is not one of 1.00 to 1.71");
  }

  uint64_t start = kMinHeaderSize;
  if (tune.Version >= 0x150) {
    if (const uint32_t offset = Get32(data + 0x34); offset != 0) start = uint64_t{offset} + 0x34;
  }
  if (start < kMinHeaderSize) return Fail(error, "its data offset lies in the header");
  if (start >= end) return Fail(error, "its data offset " + Hex(start) + " lies past the end");
  // Header fields at or past the data's start don't exist: they read as 0.
  auto field = [&](size_t at) { return at + 4 <= start ? Get32(data + at) : 0u; };

  tune.Ym3812Clock = (tune.Version >= 0x151 ? field(0x50) : 0) & kClockMask;
  if (tune.Ym3812Clock == 0) return Fail(error, "no YM3812 in this file (its clock is 0)");
  const uint32_t off_by = tune.Ym3812Clock > kVgmYm3812Clock ? tune.Ym3812Clock - kVgmYm3812Clock
                                                             : kVgmYm3812Clock - tune.Ym3812Clock;
  if (off_by > kVgmYm3812Clock / 200) {
    tune.Warnings.push_back("the YM3812's clock of " + std::to_string(tune.Ym3812Clock) +
                            " Hz is played at " + std::to_string(kVgmYm3812Clock) + " Hz");
  }

  // The commands end at the GD3 tag when it follows them, as it usually does.
  size_t data_end = end;
  if (const uint32_t gd3 = Get32(data + 0x14); gd3 != 0) {
    const uint64_t at = uint64_t{gd3} + 0x14;
    if (at < end && ReadGd3(data, static_cast<size_t>(at), end, tune)) {
      if (at > start) data_end = static_cast<size_t>(at);
    } else {
      tune.Warnings.push_back("its GD3 tag is unreadable and was ignored");
    }
  }

  // Every command moves `pos` on by at least one byte: the loop ends within the file.
  uint64_t now = 0;
  uint64_t skipped = 0;
  bool cut = false;
  size_t pos = static_cast<size_t>(start);
  for (;;) {
    if (pos >= data_end) return Fail(error, "truncated: its commands end without the end (66h)");
    const uint8_t op = data[pos];
    if (op == 0x66) break;
    const size_t left = data_end - pos;
    auto past_end = [&] {
      return Fail(error, "command " + Hex(op) + " at " + Hex(pos) + " runs past the end");
    };
    size_t length = 1;
    uint64_t wait = 0;
    if (op == 0x5A) {
      length = 3;
      if (left < length) return past_end();
      tune.Writes.push_back({now, data[pos + 1], data[pos + 2]});
    } else if (op == 0x61) {
      length = 3;
      if (left < length) return past_end();
      wait = Get16(data + pos + 1);
    } else if (op == 0x62) {
      wait = 735;
    } else if (op == 0x63) {
      wait = 882;
    } else if (op >= 0x70 && op <= 0x7F) {
      wait = (op & 0x0F) + 1;
    } else if (op >= 0x80 && op <= 0x8F) {
      wait = op & 0x0F;  // after a YM2612 PCM byte, which is not ours
      ++skipped;
    } else if (op == 0x67) {
      // 67h 66h type size32 data
      if (left < 7) return past_end();
      if (data[pos + 1] != 0x66) {
        return Fail(error, "data block at " + Hex(pos) + " lacks its 66h after 67h");
      }
      const uint32_t block = Get32(data + pos + 3);
      if (block > left - 7) return past_end();
      length = 7 + size_t{block};
      ++skipped;
    } else {
      length = SkippedLength(op, tune.Version);
      if (length == 0) return Fail(error, "unknown command " + Hex(op) + " at " + Hex(pos));
      if (left < length) return past_end();
      ++skipped;
    }
    if (wait > max_samples - now) {
      now = max_samples;
      cut = true;
      break;
    }
    now += wait;
    pos += length;
  }
  tune.Samples = now;
  if (skipped > 0) {
    tune.Warnings.push_back("skipped " + std::to_string(skipped) +
                            " commands for chips other than the YM3812");
  }
  if (cut) {
    tune.Warnings.push_back("cut after " + std::to_string(max_samples / kVgmSampleRate) +
                            " s: it plays longer than the limit");
  }
  return true;
}

bool LoadVgm(const std::filesystem::path& path, uint64_t max_samples, VgmTune& tune,
             std::string* error) {
  // Non-blocking: a FIFO or device given by name must not hold the run.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(error, std::strerror(errno));
  std::vector<uint8_t> bytes;
  std::string problem;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    problem = "not a regular file";
  } else if (static_cast<uint64_t>(info.st_size) > kMaxFileSize) {
    problem = "too large for a VGM file (" + std::to_string(info.st_size) + " bytes)";
  } else {
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) problem = std::strerror(errno);
      if (n <= 0) break;  // a file that shrank since fstat reads as truncated
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
  }
  ::close(fd);
  if (!problem.empty()) return Fail(error, problem);
  if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) {
    return Fail(error, "compressed (VGZ): unpack it with gunzip first");
  }
  return ParseVgm(bytes.data(), bytes.size(), max_samples, tune, error);
}

void PlayVgm(const VgmTune& tune, const SampleSink& out) {
  pc::Opl2Chip chip;
  std::array<int16_t, 1024> buffer;
  uint64_t rendered = 0;
  auto render_to = [&](uint64_t target) {
    while (rendered < target) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(target - rendered, buffer.size()));
      chip.Generate(buffer.data(), n);
      if (out) out(buffer.data(), n);
      rendered += n;
    }
  };
  // Each write reaches the chip at its time on the master clock, inside its sample.
  for (const VgmRegisterWrite& w : tune.Writes) {
    const auto mclk = static_cast<uint64_t>(static_cast<unsigned __int128>(w.Sample) *
                                            pc::Opl2Chip::kMasterClockHz / kVgmSampleRate);
    render_to(mclk / pc::Opl2Chip::kClocksPerSample);
    chip.WriteRegisterAt(mclk, w.Register, w.Value);
  }
  render_to(ChipSampleAt(tune.Samples));
}

}  // namespace host
