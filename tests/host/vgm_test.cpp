// VGM files: what the writer makes of timed register writes, what the reader makes of a
// file (ours or anyone's, whole or broken), and the player against the machine's own sound.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "headless/headless_frontend.h"
#include "headless/headless_run.h"
#include "headless/vgm_reader.h"
#include "headless/vgm_writer.h"
#include "pc/opl2_chip.h"
#include "pc/ports.h"
#include "shell/program.h"
#include "sound.h"
#include "tests/support/scratch_drive.h"

namespace host {
namespace {

namespace fs = std::filesystem;

struct TimedWrite {
  pc::TimeNs Time;
  uint8_t Register;
  uint8_t Value;
};

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The chip sample in which the machine's sound output applies a write made at t.
uint64_t MachineChipSample(pc::TimeNs t) {
  return static_cast<uint64_t>(
      (static_cast<__int128>(t) * pc::Opl2Chip::kSampleRate + pc::kNsPerSecond - 1) /
      pc::kNsPerSecond);
}

std::vector<uint8_t> Record(const std::vector<TimedWrite>& writes, pc::TimeNs end,
                            std::u16string_view title = u"tune") {
  VgmWriter writer;
  for (const TimedWrite& w : writes) writer.Write(w.Time, w.Register, w.Value);
  std::string error;
  std::vector<uint8_t> file = writer.File(end, title, &error);
  EXPECT_EQ(error, "");
  return file;
}

VgmTune Parse(const std::vector<uint8_t>& file, uint64_t max_samples = ~uint64_t{0}) {
  VgmTune tune;
  std::string error;
  EXPECT_TRUE(ParseVgm(file.data(), file.size(), max_samples, tune, &error)) << error;
  return tune;
}

// Writes `deltas` VGM samples apart, each stamped a third of a sample late.
std::vector<TimedWrite> AtSamples(const std::vector<uint64_t>& deltas) {
  std::vector<TimedWrite> writes;
  uint64_t sample = 0;
  for (const uint64_t d : deltas) {
    sample += d;
    const auto t = static_cast<pc::TimeNs>((sample * 3 + 1) * pc::kNsPerSecond / (3 * 44100));
    writes.push_back({t, static_cast<uint8_t>(writes.size()), static_cast<uint8_t>(d)});
  }
  return writes;
}

TEST(VgmWriter, WritesComeBackInTheirChipSample) {
  constexpr pc::TimeNs kMs = 1'000'000;
  const struct {
    const char* name;
    std::vector<TimedWrite> writes;
  } cases[] = {
      {"a burst in one instant", {{5 * kMs, 0x20, 1}, {5 * kMs, 0x40, 2}, {5 * kMs, 0xB0, 3}}},
      {"writes 18 us apart, less than a VGM sample",
       {{1000, 0xA0, 1}, {19'000, 0xB0, 2}, {37'000, 0xA0, 3}, {55'000, 0xB0, 4}}},
      {"waits of every encoding and on both sides of them",
       AtSamples({0, 1, 16, 17, 735, 734, 736, 882, 881, 883, 65535, 65536, 200000})},
      {"gaps longer than one 61h wait", {{3 * kMs, 0xBD, 0xC0}, {4'000 * kMs, 0xBD, 0}}},
      {"odd times", {{123'456'789, 0x08, 0x40}, {987'654'321, 0xC3, 0x0E}, {987'654'322, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const pc::TimeNs end = c.writes.back().Time + 50 * kMs;
    const VgmTune tune = Parse(Record(c.writes, end));
    ASSERT_EQ(tune.Writes.size(), c.writes.size());
    for (size_t i = 0; i < c.writes.size(); ++i) {
      EXPECT_EQ(tune.Writes[i].Register, c.writes[i].Register) << i;
      EXPECT_EQ(tune.Writes[i].Value, c.writes[i].Value) << i;
      const auto machine = static_cast<int64_t>(MachineChipSample(c.writes[i].Time));
      const auto played = static_cast<int64_t>(ChipSampleAt(tune.Writes[i].Sample));
      EXPECT_LE(std::llabs(played - machine), 1) << i;
    }
    EXPECT_EQ(tune.Samples, VgmSampleAt(end));
    EXPECT_TRUE(tune.Warnings.empty());
  }
}

TEST(VgmWriter, HeaderAndGd3Tag) {
  const std::vector<uint8_t> file =
      Record({{1'000'000'000, 0xB0, 0x20}}, 2'000'000'000, u"Vuriduz theme \u2591");
  ASSERT_GE(file.size(), 0x100u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "Vgm ");
  EXPECT_EQ(Get32(file, 0x04), file.size() - 4);
  EXPECT_EQ(Get32(file, 0x08), 0x151u);
  EXPECT_EQ(Get32(file, 0x18), 88200u);  // total samples: 2 s
  EXPECT_EQ(Get32(file, 0x1C), 0u);      // no loop
  EXPECT_EQ(Get32(file, 0x20), 0u);
  EXPECT_EQ(Get32(file, 0x34) + 0x34, 0x100u);
  EXPECT_EQ(Get32(file, 0x50), 3579545u);
  for (const size_t clock : {0x0Cu, 0x10u, 0x2Cu, 0x30u, 0x54u, 0x58u, 0x5Cu}) {
    EXPECT_EQ(Get32(file, clock), 0u) << clock;
  }
  // The commands: 44,100 samples, the write, 44,100 samples, the end.
  const std::vector<uint8_t> commands(file.begin() + 0x100, file.begin() + 0x100 + 10);
  EXPECT_EQ(commands,
            (std::vector<uint8_t>{0x61, 0x44, 0xAC, 0x5A, 0xB0, 0x20, 0x61, 0x44, 0xAC, 0x66}));
  const size_t gd3 = Get32(file, 0x14) + 0x14;
  ASSERT_EQ(gd3, 0x100u + 10);
  EXPECT_EQ(std::string(file.begin() + gd3, file.begin() + gd3 + 4), "Gd3 ");
  EXPECT_EQ(Get32(file, gd3 + 4), 0x100u);
  EXPECT_EQ(Get32(file, gd3 + 8), file.size() - gd3 - 12);
  // Eleven strings, each 0-terminated: only the track (15 characters) and game (7) filled.
  EXPECT_EQ(file.size() - gd3 - 12, 2u * (15 + 7 + 11));
  const VgmTune tune = Parse(file);
  EXPECT_EQ(tune.Title, u"Vuriduz theme \u2591");
  EXPECT_EQ(tune.Game, u"Vuriduz");
}

TEST(VgmWriter, PlacementNeverDriftsOverAnHour) {
  // A write every 13.579111 ms: the VGM grid and the writes' times never line up.
  constexpr pc::TimeNs kStep = 13'579'111;
  std::vector<TimedWrite> writes;
  for (pc::TimeNs t = 0; t < 3600 * pc::kNsPerSecond; t += kStep) {
    writes.push_back({t, static_cast<uint8_t>(writes.size()), 0});
  }
  const pc::TimeNs end = 3600 * pc::kNsPerSecond;
  const VgmTune tune = Parse(Record(writes, end));
  ASSERT_EQ(tune.Writes.size(), writes.size());
  // Each write sits in the one VGM sample whose chip sample, ceil(s * 49716 / 44100), is
  // the machine's, that is s = floor(c * 44100 / 49716) when s * 49716 > (c - 1) * 44100;
  // when there is none, in the nearest. Never more than one sample from its time.
  size_t misplaced = 0, far = 0;
  for (size_t i = 0; i < writes.size(); ++i) {
    const uint64_t c = MachineChipSample(writes[i].Time);
    const uint64_t s = c * 44100 / 49716;
    const auto nearest =
        static_cast<uint64_t>(std::llround(static_cast<double>(writes[i].Time) * 44100 / 1e9));
    const uint64_t want = s * 49716 > (c - 1) * 44100 ? s : nearest;
    if (tune.Writes[i].Sample != want) ++misplaced;
    if (tune.Writes[i].Sample + 1 < nearest || tune.Writes[i].Sample > nearest + 1) ++far;
  }
  EXPECT_EQ(misplaced, 0u);
  EXPECT_EQ(far, 0u);
  EXPECT_EQ(tune.Samples, 3600u * 44100);
}

TEST(VgmWriter, PairsTheIndexWithTheDataWrite) {
  VgmWriter writer;
  writer.PortWritten(100, 0x388, 0xB0, false);          // index alone: no command
  writer.PortWritten(30'000'000, 0x389, 0x31, false);   // data: B0h at its own time
  writer.PortWritten(30'000'000, 0x389, 0x11, false);   // the latch stays
  writer.PortWritten(40'000'000, 0x388, 0x20A0, true);  // 16-bit: index A0h, data 20h
  writer.PortWritten(40'000'000, 0x387, 0xBDFF, true);  // high byte to 388h: index BDh
  writer.PortWritten(40'000'000, 0x3D4, 0x0C, false);   // not the chip's
  writer.PortWritten(50'000'000, 0x389, 0x00, false);
  std::string error;
  const VgmTune tune = Parse(writer.File(60'000'000, u"", &error));
  EXPECT_EQ(tune.Writes,
            (std::vector<VgmRegisterWrite>{
                {1323, 0xB0, 0x31}, {1323, 0xB0, 0x11}, {1764, 0xA0, 0x20}, {2205, 0xBD, 0x00}}));
}

TEST(VgmWriter, Gd3TextFromCp437) {
  const struct {
    std::string_view cp437;
    std::u16string text;
  } cases[] = {
      {"Vuriduz theme", u"Vuriduz theme"},
      {"two\nlines \xB0  ", u"two lines \u2591"},  // control bytes blank, trailing cut
      {"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(Gd3Text(c.cp437), c.text);
}

// A VGM image put together by hand: a header of the given version and size, then commands.
struct VgmImage {
  uint32_t Version = 0x151;
  size_t DataAt = 0x80;
  uint32_t Ym3812Clock = 3579545;
  std::vector<uint8_t> Commands = {0x66};

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> b(std::max<size_t>(DataAt, 0x40), 0);
    auto put = [&](size_t at, uint32_t v) {
      if (at + 4 > b.size()) return;
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'V', b[1] = 'g', b[2] = 'm', b[3] = ' ';
    put(0x08, Version);
    if (Version >= 0x150) put(0x34, static_cast<uint32_t>(DataAt - 0x34));
    if (DataAt > 0x50) put(0x50, Ym3812Clock);
    b.insert(b.end(), Commands.begin(), Commands.end());
    put(0x04, static_cast<uint32_t>(b.size() - 4));
    return b;
  }
};

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(VgmReader, MalformedFilesGetOneClearError) {
  const std::vector<uint8_t> good = VgmImage{}.Bytes();
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  auto commands = [](std::vector<uint8_t> c) { return VgmImage{.Commands = std::move(c)}.Bytes(); };
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    std::string error;  // what the message says
  } cases[] = {
      {"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 0x30),
       "truncated"},
      {"cut short of its own size", std::vector<uint8_t>(good.begin(), good.end() - 1),
       "truncated"},
      {"bad ident", with(0, {'V', 'G', 'M', ' '}), "not a VGM file"},
      {"version below 1.00", with(0x08, {0x99, 0, 0, 0}), "version"},
      {"version past 1.71", with(0x08, {0x72, 0x01, 0, 0}), "version"},
      {"data offset past the end", with(0x34, {0x00, 0x10, 0, 0}), "past the end"},
      {"data offset into the header", with(0x34, {0x04, 0, 0, 0}), "in the header"},
      {"no YM3812", VgmImage{.Ym3812Clock = 0}.Bytes(), "no YM3812"},
      {"1.50 has no YM3812", VgmImage{.Version = 0x150}.Bytes(), "no YM3812"},
      {"the clock lies in the data", VgmImage{.DataAt = 0x40}.Bytes(), "no YM3812"},
      {"no end command", commands({0x5A, 0xB0, 0x20, 0x62}), "without the end"},
      {"a write cut off", commands({0x62, 0x5A, 0xB0}), "runs past the end"},
      {"a wait cut off", commands({0x61, 0x10}), "runs past the end"},
      {"another chip's write cut off", commands({0xE0, 1, 2}), "runs past the end"},
      {"a data block larger than the file",
       commands({0x67, 0x66, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x66}), "runs past the end"},
      {"a data block without its 66h", commands({0x67, 0x00, 0x00, 0, 0, 0, 0, 0x66}),
       "data block"},
      {"unknown command 00h", commands({0x00, 0x66}), "unknown command 0h at 80h"},
      {"unknown command 64h", commands({0x64, 0x62, 0, 0, 0x66}), "unknown command 64h"},
      {"unknown command 9Fh", commands({0x9F, 0x66}), "unknown command 9Fh"},
  };
  for (const auto& c : cases) {
    VgmTune tune;
    std::string error;
    EXPECT_FALSE(ParseVgm(c.file.data(), c.file.size(), ~uint64_t{0}, tune, &error)) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
  }
}

TEST(VgmReader, OtherChipsAreSkippedWithOneWarning) {
  // Each of them between two YM3812 writes; their waits count, their writes don't.
  const std::vector<uint8_t> others = Cat({
      {0x50, 0x9F},                                         // PSG
      {0x52, 0x2A, 0x80, 0x53, 0x30, 0x71},                 // YM2612
      {0x67, 0x66, 0x00, 0x03, 0, 0, 0, 0xAA, 0xBB, 0xCC},  // a data block
      {0x81, 0x8F},                                         // YM2612 PCM: waits of 1 and 15
      {0x90, 0, 2, 0, 0x2A, 0x91, 0, 0, 1, 0, 0x92, 0, 0x44, 0xAC, 0, 0},  // DAC streams
      {0x93, 0, 0, 0, 0, 0, 1, 0x10, 0, 0, 0, 0x94, 0, 0x95, 0, 0, 0, 0},
      {0x68, 0x66, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0},  // PCM RAM write
      {0x5E, 0x01, 0x20, 0x5F, 0x05, 0x01},           // YMF262 ports
      {0xAA, 0xB0, 0x20},                             // the second YM3812
      {0xA0, 0x07, 0x38, 0xB4, 0x15, 0x0F, 0xC0, 1, 2, 3, 0xD0, 1, 2, 3, 0xE1, 1, 2, 3, 4},
      {0x30, 0x9F, 0x4F, 0xFF},
  });
  const struct {
    uint32_t version;
    std::vector<uint8_t> reserved40;  // 40h-4Eh took one operand before 1.60, two since
  } versions[] = {{0x151, {0x40, 0x01}}, {0x171, {0x40, 0x01, 0x02}}};
  for (const auto& v : versions) {
    const std::vector<uint8_t> file =
        VgmImage{
            .Version = v.version,
            .Commands = Cat(
                {{0x5A, 0x20, 0x01, 0x70}, others, v.reserved40, {0x5A, 0x40, 0x3F, 0x62, 0x66}})}
            .Bytes();
    const VgmTune tune = Parse(file);
    EXPECT_EQ(tune.Writes,
              (std::vector<VgmRegisterWrite>{{0, 0x20, 0x01}, {1 + 1 + 15, 0x40, 0x3F}}))
        << std::hex << v.version;
    EXPECT_EQ(tune.Samples, 17u + 735);
    ASSERT_EQ(tune.Warnings.size(), 1u);
    EXPECT_NE(tune.Warnings[0].find("other than the YM3812"), std::string::npos)
        << tune.Warnings[0];
  }
}

TEST(VgmReader, PlaysOnceWithinTheGivenDuration) {
  // 2^32 samples of waits, then a write: the limit ends it, the write is never reached.
  std::vector<uint8_t> huge = {0x5A, 0xB0, 0x20};
  for (int i = 0; i < 65537; ++i) huge.insert(huge.end(), {0x61, 0xFF, 0xFF});
  huge.insert(huge.end(), {0x61, 0x01, 0x00, 0x5A, 0xB0, 0x00, 0x66});
  VgmTune tune = Parse(VgmImage{.Commands = huge}.Bytes(), 44100);
  EXPECT_EQ(tune.Samples, 44100u);
  EXPECT_EQ(tune.Writes.size(), 1u);
  ASSERT_EQ(tune.Warnings.size(), 1u);
  EXPECT_NE(tune.Warnings[0].find("limit"), std::string::npos);
  size_t rendered = 0;
  PlayVgm(tune, [&](const int16_t*, size_t n) { rendered += n; });
  EXPECT_EQ(rendered, 49716u);

  // A loop point at the data's own start is not followed: one pass, then the end.
  std::vector<uint8_t> looped = VgmImage{.Commands = {0x5A, 0xB0, 0x20, 0x63, 0x66}}.Bytes();
  looped[0x1C] = 0x80 - 0x1C;
  looped[0x20] = 0x72, looped[0x21] = 0x03;  // loop samples: 882
  tune = Parse(looped);
  EXPECT_EQ(tune.Samples, 882u);
  EXPECT_EQ(tune.Writes.size(), 1u);
  EXPECT_TRUE(tune.Warnings.empty());
}

TEST(VgmPlayer, RendersAsTheMachineDoesWhereTheGridsMeet) {
  // Writes at 10 ms steps fall exactly on both grids, to the master clock: the player must
  // match the machine's sound output sample for sample. A note with vibrato, tremolo and a
  // key-off.
  const std::vector<std::pair<uint8_t, uint8_t>> registers = {
      {0x01, 0x20}, {0x20, 0xE1}, {0x40, 0x10}, {0x60, 0xF4}, {0x80, 0x55},
      {0x23, 0xC1}, {0x43, 0x00}, {0x63, 0xF2}, {0x83, 0x53}, {0xC0, 0x0A},
      {0xBD, 0xC0}, {0xA0, 0x44}, {0xB0, 0x32}, {0xB0, 0x12}, {0xB0, 0x31}};
  const std::vector<pc::TimeNs> at = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 25, 40};
  std::vector<TimedWrite> writes;
  for (size_t i = 0; i < registers.size(); ++i) {
    writes.push_back({at[i] * 10'000'000, registers[i].first, registers[i].second});
  }
  const pc::TimeNs end = 600'000'000;
  std::vector<int16_t> machine;
  HeadlessFrontend frontend;
  frontend.OnSamples = [&](const int16_t* s, size_t n) { machine.insert(machine.end(), s, s + n); };
  pc::SoundOutput sound(frontend, true);
  for (const TimedWrite& w : writes) {
    // The index as a program writes it, 7 us (seven bus cycles) before the data.
    sound.WriteChipIndex(w.Time - 7 * pc::kPortAccessNs, w.Register);
    sound.WriteChipData(w.Time, w.Value);
  }
  sound.RenderTo(end);

  std::vector<int16_t> played;
  PlayVgm(Parse(Record(writes, end)),
          [&](const int16_t* s, size_t n) { played.insert(played.end(), s, s + n); });
  ASSERT_EQ(played.size(), machine.size());
  EXPECT_TRUE(played == machine);
  EXPECT_NE(*std::max_element(played.begin(), played.end()), 0);
}

// The RMS of each window of 512 samples.
std::vector<double> Envelope(const std::vector<int16_t>& s) {
  std::vector<double> e;
  for (size_t at = 0; at + 512 <= s.size(); at += 512) {
    double sum = 0;
    for (size_t i = at; i < at + 512; ++i) sum += static_cast<double>(s[i]) * s[i];
    e.push_back(std::sqrt(sum / 512));
  }
  return e;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= n, mb /= n;
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; ++i) {
    ab += (a[i] - ma) * (b[i] - mb), aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return ab / std::sqrt(aa * bb);
}

std::vector<int16_t> ReadWav(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
    samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                           (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  return samples;
}

class HeadlessVgmTest : public ::testing::Test {
 protected:
  int Run(const std::vector<std::string>& args, std::string* errors) {
    HeadlessOptions options;
    std::string error;
    EXPECT_TRUE(ParseHeadlessArgs(args, options, &error)) << error;
    options.Root = dir_;
    options.Cwd = dir_;
    options.VgmTitle = vuriduz::CarriedMusicTitle();  // as vuriduz-headless's main gives it
    std::ostringstream out, err;
    const int code = RunHeadless(options, vuriduz::RunProgram, out, err);
    *errors = err.str();
    return code;
  }

  const vuriduz::testing::ScratchDrive drive_{"vuriduz-vgm-"};
  const fs::path& dir_ = drive_.Root();
};

TEST_F(HeadlessVgmTest, PlayingTheRecordingGivesTheRunsSound) {
  const std::string vgm = dir_ / "run.vgm", run_wav = dir_ / "run.wav",
                    play_wav = dir_ / "play.wav";
  std::string errors;
  EXPECT_EQ(Run({"--limit", "6", "--vgm", vgm, "--wav", run_wav}, &errors), 255);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(Run({"--play-vgm", vgm, "--wav", play_wav}, &errors), 0);
  EXPECT_EQ(errors, "");

  VgmTune tune;
  std::string error;
  ASSERT_TRUE(LoadVgm(vgm, ~uint64_t{0}, tune, &error)) << error;
  EXPECT_EQ(tune.Title, u"Vuriduz theme");
  EXPECT_EQ(tune.Game, u"Vuriduz");
  EXPECT_GT(tune.Writes.size(), 500u);

  const std::vector<int16_t> run = ReadWav(run_wav), played = ReadWav(play_wav);
  EXPECT_LE(std::llabs(static_cast<long long>(run.size()) - static_cast<long long>(played.size())),
            1);
  const std::vector<double> run_env = Envelope(run);
  EXPECT_GT(*std::max_element(run_env.begin(), run_env.end()), 1000);  // the music is there
  EXPECT_GE(Correlation(run_env, Envelope(played)), 0.9999);
}

TEST_F(HeadlessVgmTest, TheRunsChipWritesAreSpacedAsTheDieNeedsThem) {
  // The die takes a data write no sooner than 17 master clocks (4.75 us) after its index,
  // and the next index no sooner than 76 (21.2 us) after the data: the port log of the
  // carried music shows every write of the run that far apart.
  const std::string ports = dir_ / "ports.txt";
  std::string errors;
  EXPECT_EQ(Run({"--limit", "6", "--ports", ports}, &errors), 255);
  EXPECT_EQ(errors, "");
  std::ifstream in(ports);
  std::string time, port, value;
  double index_at = -1, data_at = -1;
  double index_to_data = 1e9, data_to_index = 1e9;
  size_t data_writes = 0;
  while (in >> time >> port >> value) {
    const double us = std::stod(time);
    if (port == "388") {
      if (data_at >= 0) data_to_index = std::min(data_to_index, us - data_at);
      index_at = us;
    } else if (port == "389") {
      ASSERT_GE(index_at, 0) << "data before any index at " << time;
      index_to_data = std::min(index_to_data, us - index_at);
      data_at = us;
      ++data_writes;
    }
  }
  EXPECT_GT(data_writes, 500u);
  EXPECT_GE(index_to_data, 4.75);
  EXPECT_GE(data_to_index, 21.2);
}

TEST_F(HeadlessVgmTest, PlayVgmTellsWhatIsWrongAndWritesNothing) {
  const fs::path bad = dir_ / "bad.vgm", wav = dir_ / "out.wav";
  std::vector<uint8_t> file = VgmImage{.Commands = {0x62, 0x5A, 0xB0}}.Bytes();
  std::ofstream(bad, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const struct {
    fs::path input;
    std::string says;
  } cases[] = {
      {bad, "runs past the end"},
      {dir_ / "missing.vgm", "No such file"},
      {dir_, "not a regular file"},
  };
  for (const auto& c : cases) {
    std::string errors;
    EXPECT_EQ(Run({"--play-vgm", c.input, "--wav", wav}, &errors), 2) << c.input;
    EXPECT_EQ(errors.rfind("vuriduz-headless: " + c.input.string() + ": ", 0), 0u) << errors;
    EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_FALSE(fs::exists(wav));
  }

  // Other chips: played all the same, after one warning.
  file = VgmImage{.Commands = {0x50, 0x9F, 0x52, 0x28, 0xF0, 0x62, 0x66}}.Bytes();
  std::ofstream(bad, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  std::string errors;
  EXPECT_EQ(Run({"--play-vgm", bad, "--wav", wav}, &errors), 0);
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_NE(errors.find("skipped 2 commands"), std::string::npos) << errors;
  EXPECT_EQ(ReadWav(wav).size(), ChipSampleAt(735));

  HeadlessOptions options;
  std::string error;
  EXPECT_FALSE(ParseHeadlessArgs({"--play-vgm", bad}, options, &error));
  EXPECT_NE(error.find("--wav"), std::string::npos) << error;
}

}  // namespace
}  // namespace host
