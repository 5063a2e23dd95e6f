#pragma once
// Small RAD 1.0 modules built in the tests, and the program on a machine whose port
// writes are recorded, for its player.
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "emulated_machine.h"
#include "headless/headless_frontend.h"
#include "music/music_player.h"
#include "tests/support/program_rig.h"
#include "tests/support/scratch_drive.h"

namespace vuriduz::test {

// One channel entry; an effect of 0 stores no parameter byte.
struct Entry {
  uint8_t Channel;
  uint8_t Note;  // the note byte as stored
  uint8_t InstrumentEffect;
  uint8_t Parameter = 0;
};

inline uint8_t NoteByte(int octave, int note, int instrument = 0) {
  return static_cast<uint8_t>((instrument & 0x10 ? 0x80 : 0) | (octave & 7) << 4 | (note & 15));
}
inline uint8_t InstrumentEffect(int instrument, int effect) {
  return static_cast<uint8_t>((instrument & 15) << 4 | (effect & 15));
}

// Pattern data from stored lines, each with its line number; the last flags are set here.
inline std::vector<uint8_t> PatternData(
    const std::vector<std::pair<uint8_t, std::vector<Entry>>>& lines) {
  std::vector<uint8_t> data;
  for (size_t l = 0; l < lines.size(); ++l) {
    data.push_back(static_cast<uint8_t>(lines[l].first | (l + 1 == lines.size() ? 0x80 : 0)));
    const auto& entries = lines[l].second;
    for (size_t e = 0; e < entries.size(); ++e) {
      const Entry& entry = entries[e];
      data.push_back(static_cast<uint8_t>(entry.Channel | (e + 1 == entries.size() ? 0x80 : 0)));
      data.push_back(entry.Note);
      data.push_back(entry.InstrumentEffect);
      if (entry.InstrumentEffect & 15) data.push_back(entry.Parameter);
    }
  }
  return data;
}

using InstrumentRecord = std::array<uint8_t, 11>;

struct ModuleBuilder {
  uint8_t Flags = 0x40 | 1;  // standard rate, speed 1
  std::string Description;   // written only when Flags bit 7 is set
  std::vector<std::pair<uint8_t, InstrumentRecord>> Instruments;
  std::vector<uint8_t> Orders = {0};
  std::map<int, std::vector<uint8_t>> Patterns;  // pattern number -> data

  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> m = {'R', 'A', 'D', ' ', 'b', 'y', ' ', 'R',
                              'E', 'A', 'L', 'i', 'T', 'Y', '!', '!'};
    m.push_back(0x10);
    m.push_back(Flags);
    if (Flags & 0x80) {
      m.insert(m.end(), Description.begin(), Description.end());
      m.push_back(0);
    }
    for (const auto& [number, record] : Instruments) {
      m.push_back(number);
      m.insert(m.end(), record.begin(), record.end());
    }
    m.push_back(0);
    m.push_back(static_cast<uint8_t>(Orders.size()));
    m.insert(m.end(), Orders.begin(), Orders.end());
    const size_t table = m.size();
    m.resize(m.size() + 64, 0);
    for (const auto& [number, data] : Patterns) {
      const size_t offset = m.size();
      m[table + 2 * number] = static_cast<uint8_t>(offset & 0xFF);
      m[table + 2 * number + 1] = static_cast<uint8_t>(offset >> 8);
      m.insert(m.end(), data.begin(), data.end());
    }
    return m;
  }
};

struct RegisterWrite {
  uint8_t Register;
  uint8_t Value;
  friend bool operator==(const RegisterWrite&, const RegisterWrite&) = default;
};

inline std::vector<RegisterWrite> ResetWrites() {
  std::vector<RegisterWrite> writes;
  for (int r = 0x20; r <= 0xF5; ++r) {
    writes.push_back(
        {static_cast<uint8_t>(r), static_cast<uint8_t>(r >= 0x43 && r <= 0x54 ? 0x3F : 0)});
  }
  return writes;
}

// The machine's services with every port access noted, reads included: the status reads
// that let the chip settle leave no trace in the machine's port log.
class PortTrace final : public pc::Services {
 public:
  explicit PortTrace(pc::Services& inner) : inner_(inner) {}

  // One line per access, a run of reads of one port folded into one: "out 388 04",
  // "in 388 x6".
  const std::vector<std::string>& Lines() const { return lines_; }
  // The lines of one chip register write with `settle` reads after the data.
  static std::vector<std::string> RegisterWriteLines(uint8_t reg, uint8_t value, int settle) {
    return {Line("out 388 %02X", reg), "in 388 x6", Line("out 389 %02X", value),
            Line("in 388 x%d", settle)};
  }

  uint8_t* VideoMemory() override { return inner_.VideoMemory(); }
  uint8_t In8(uint16_t port) override {
    if (port == last_read_port_) {
      lines_.back() = Line("in %X x%d", port, ++reads_);
    } else {
      reads_ = 1;
      lines_.push_back(Line("in %X x%d", port, reads_));
    }
    last_read_port_ = port;
    return inner_.In8(port);
  }
  void Out8(uint16_t port, uint8_t value) override {
    Note(Line("out %X %02X", port, value));
    inner_.Out8(port, value);
  }
  void Out16(uint16_t port, uint16_t value) override {
    Note(Line("out16 %X %04X", port, value));
    inner_.Out16(port, value);
  }
  pc::CodePointer GetVector(uint8_t vector) const override { return inner_.GetVector(vector); }
  void SetVector(uint8_t vector, pc::CodePointer handler) override {
    inner_.SetVector(vector, handler);
  }
  void DisableInterrupts() override { inner_.DisableInterrupts(); }
  void EnableInterrupts() override { inner_.EnableInterrupts(); }
  void VideoBios(pc::Registers& r) override { inner_.VideoBios(r); }
  pc::Console& GetConsole() override { return inner_.GetConsole(); }
  pc::Dos& GetDos() override { return inner_.GetDos(); }
  pc::Runtime& GetRuntime() override { return inner_.GetRuntime(); }

 private:
  template <typename... Args>
  static std::string Line(const char* format, Args... args) {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(args)...);
    return text;
  }
  void Note(std::string line) {
    lines_.push_back(std::move(line));
    last_read_port_ = -1;
  }

  pc::Services& inner_;
  std::vector<std::string> lines_;
  int last_read_port_ = -1;
  int reads_ = 0;
};

// A music player on a fresh machine over a scratch drive, with every port write kept,
// constructed and not installed.
class PlayerRig {
 public:
  explicit PlayerRig(bool chip = true)
      : rig_(drive_, testing::RigOptions{.Opl2Present = chip, .RecordPorts = true}) {}
  PlayerRig(const PlayerRig&) = delete;
  PlayerRig& operator=(const PlayerRig&) = delete;

  size_t Mark() const { return frontend.PortLog.size(); }

  // The (register, value) pairs written through 388h/389h since `mark`.
  std::vector<RegisterWrite> OplWrites(size_t mark = 0) const {
    std::vector<RegisterWrite> writes;
    int index = -1;
    for (size_t i = mark; i < frontend.PortLog.size(); ++i) {
      const host::PortWrite& w = frontend.PortLog[i];
      if (w.Port == 0x388) index = w.Value;
      if (w.Port == 0x389 && index >= 0) {
        writes.push_back({static_cast<uint8_t>(index), static_cast<uint8_t>(w.Value)});
        index = -1;
      }
    }
    return writes;
  }

  std::vector<uint8_t> WritesTo(uint16_t port, size_t mark = 0) const {
    std::vector<uint8_t> values;
    for (size_t i = mark; i < frontend.PortLog.size(); ++i) {
      if (frontend.PortLog[i].Port == port)
        values.push_back(static_cast<uint8_t>(frontend.PortLog[i].Value));
    }
    return values;
  }

  std::vector<uint8_t> PitWrites(size_t mark = 0) const {
    std::vector<uint8_t> values;
    for (size_t i = mark; i < frontend.PortLog.size(); ++i) {
      const uint16_t port = frontend.PortLog[i].Port;
      if (port == 0x40 || port == 0x43)
        values.push_back(static_cast<uint8_t>(frontend.PortLog[i].Value));
    }
    return values;
  }

  // Declared in the order they are built: the drive first, so it goes last.
 private:
  testing::ScratchDrive drive_{"vuriduz-music-"};
  testing::ProgramRig rig_;

 public:
  // The program's front-end and machine, and a player of the test's own on them.
  host::HeadlessFrontend& frontend = rig_.frontend;
  pc::EmulatedMachine* const machine = &rig_.machine;

 private:
  MusicPlayer player_{*machine};

 public:
  MusicPlayer* const player = &player_;
};

}  // namespace vuriduz::test
