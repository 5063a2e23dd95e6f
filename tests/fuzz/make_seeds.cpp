// Writes the hand-made seeds of tests/fuzz/seeds/<harness>/: small inputs of each kind that
// reach deep into their path at once. Run it from the fuzz build to rebuild them:
//   build/fuzz/tests/fuzz/vuriduz_fuzz_seeds tests/fuzz/seeds
// The pictures of art/ and the carried module are seeds too; the fuzz runner adds them.
#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "headless/vgm_writer.h"
#include "tests/music/music_test_support.h"
#include "tests/pc/xz_dictionary.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using vuriduz::test::Entry;
using vuriduz::test::InstrumentEffect;
using vuriduz::test::ModuleBuilder;
using vuriduz::test::NoteByte;
using vuriduz::test::PatternData;

bool ok = true;

void Seed(const fs::path& dir, const std::string& name, const std::string& bytes) {
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make_seeds: cannot write %s\n", (dir / name).c_str());
    ok = false;
  }
}
void Seed(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  Seed(dir, name, std::string(bytes.begin(), bytes.end()));
}
std::string Join(const std::vector<std::string>& args) {
  std::string joined;
  for (size_t i = 0; i < args.size(); ++i) joined += (i ? std::string(1, '\0') : "") + args[i];
  return joined;
}

void LoaderSeeds(const fs::path& dir) {
  Seed(dir, "cursor",
       "\x1b[2J\x1b[5;10HX\x1b[3A\x1b[2BY\x1b[4CZ\x1b[9DW\x1b[sQ\x1b[1;1H\x1b[uR\r\n");
  Seed(dir, "colours",
       "\x1b[0;1;5;7;31;42mA\x1b[mB\x1b[30;47;1mC\x1b[K\x1b[0m\r\n\r\nD\x1b[32767;32767H");
  Seed(dir, "control",
       "\a\b\t\f\r\nA\nB\rC\x1b\x1b[\x1b[;;m\x1b[99999999m\x1b[?7h\x1a"
       "SAUCE00");
  std::string rows;
  for (int i = 0; i < 260; ++i) rows += "row " + std::to_string(i) + "\r\n";
  Seed(dir, "rows", rows);
  Seed(dir, "wide", std::string(300, '\xdb') + "\r\n" + std::string(252, 'a') + "\x1b[31mZ");
}

void ModuleSeeds(const fs::path& dir) {
  constexpr vuriduz::test::InstrumentRecord kPiano = {0x01, 0x02, 0x95, 0x04, 0x05, 0x06,
                                                      0x07, 0x08, 0x09, 0x0A, 0x0B};
  ModuleBuilder b;
  b.Flags = 0x80 | 0x40 | 3;
  b.Description = "seed\r\nwith a description";
  b.Instruments = {{1, kPiano}, {17, kPiano}};
  b.Orders = {0, 1, 0x80};  // the last jumps back to the first entry
  b.Patterns[0] = PatternData({
      {0,
       {{0, NoteByte(3, 5, 1), InstrumentEffect(1, 0)},
        {2, NoteByte(4, 1, 17), InstrumentEffect(17, 1), 4}}},
      {2, {{0, NoteByte(2, 9), InstrumentEffect(0, 3), 8}, {8, 0, InstrumentEffect(0, 10), 5}}},
      {4, {{0, NoteByte(5, 12), InstrumentEffect(1, 5), 0x13}, {2, 0, InstrumentEffect(0, 2), 9}}},
      {6, {{1, NoteByte(0, 15), InstrumentEffect(1, 12), 40}}},
      {8, {{3, NoteByte(6, 2), InstrumentEffect(1, 15), 2}, {4, 0, InstrumentEffect(0, 13), 3}}},
  });
  b.Patterns[1] = PatternData({{0, {{5, NoteByte(3, 3, 1), InstrumentEffect(1, 13), 63}}}});
  Seed(dir, "effects.rad", b.Build());

  ModuleBuilder slow;
  slow.Flags = 6;  // the 18.2 Hz rate, speed 6
  slow.Instruments = {{1, kPiano}};
  slow.Patterns[0] = PatternData({{63, {{8, NoteByte(7, 12, 1), InstrumentEffect(1, 0)}}}});
  Seed(dir, "slow.rad", slow.Build());
}

void DosSeeds(const fs::path& dir) {
  // Op bytes as the harness reads them: low five bits the call, bit 6 the slot, bit 7
  // keeps a pending error.
  auto text = [](const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; };
  Seed(dir, "browse"s,
       std::string("\x01\x37"s) + text("*.*"s) + "\x02\x02\x02\x02\x04\x05\x40\x06"s + "\x01\x10"s +
           text("C:\\ART\\*.AN?"s) + "\x02\x08\x09\x0a\x00\x00\x00\x00\x10"s +
           "\x0b\x01\x00\x0c\x0d\x00"s);
  Seed(dir, "links"s,
       "\x00"s + text("LINKDIR"s) + "\x0d\x00\x00"s + text("..\\DIRLOOP\\DIRLOOP"s) + "\x03"s +
           text("\\LINKFILE.ANS"s) + "\x05\xff\x06\x07"s + text("DANGLING"s) + "\x07"s +
           text("LOOPA"s) + "\x07"s + text("ZERO.DEV"s) + "\x09\x0b\xff\xff"s + "\x0c\x03"s +
           text("LOCKED.TXT"s) + "\x05\x10\x00"s + text("LOCKED"s) + "\x01\x16"s + text("*.*"s) +
           "\x02\x02"s);
  Seed(dir, "names"s,
       "\x03"s + text("C:\\ART\\LONGPI~1.ANS"s) + "\x05\x20\x83"s + text("a:\\x"s) + "\x05"s +
           "\x00"s + text("C:..\\..\\."s) + "\x0d\x03\x0e\x00\x0e\x03"s + "\x01\x08"s +
           text("C:\\*"s) + "\x07"s + text("OUTSIDE\\OUT.TXT"s) + "\x09\x0a\xff\xff\xff\xff\xff"s);
}

void KeysSeeds(const fs::path& dir) {
  // The first byte: piece length - 1 in the low bits, a timeout every N pieces above.
  Seed(dir, "xterm"s,
       "\x00\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOH\x1b[5~\x1b[6~\x1b[1;5A\x1b[2~\x1b[3~"s);
  Seed(dir, "text"s, "\x13\r\n\x7f\x08\t aZ1\x03\xe2\x96\x91\xe2\x82\xac\xc3\xa9\x1b\x1b[A\x1b"s);
  Seed(dir, "split"s, "\x22\x1b[99~\x1b[Z\x1b[123456789~\x1bO\x1b[\xf0\x9f\x98"s);
}

void OptionsSeeds(const fs::path& dir) {
  Seed(dir, "run",
       Join({"--root", "art", "--cwd", "art", "--keys", "wait:300 esc", "--dump", "200:mem.bin",
             "--screen", "200:screen.txt", "--ports", "ports.txt", "--limit", "10", "--",
             "LANDSCAP.ANS"}));
  Seed(dir, "outputs",
       Join({"--no-opl", "--wav", "out.wav", "--vgm", "out.vgm", "--image", "5:x.ppm", "--keys",
             "c:x c:  ctrl-break wait:1000000000 down", "--limit", "1e7", "*.ANS"}));
  Seed(dir, "play", Join({"--play-vgm", "tune.vgm", "--wav", "tune.wav", "--limit", "0.5"}));
  Seed(dir, "script", "wait:70 down down\tpgdn\r\nwait:3 up home end c:q space enter bksp tab");
}

void ChipSeeds(const fs::path& dir) {
  // (register, value, run) triples: a note on channel 0, the timers, a waveform change.
  const std::vector<uint8_t> note = {
      0x01, 0x20, 0x00, 0x20, 0x21, 0x00, 0x23, 0x01, 0x00, 0x40, 0x10, 0x00, 0x43, 0x00,
      0x00, 0x60, 0xF2, 0x00, 0x63, 0xF3, 0x00, 0x80, 0x77, 0x00, 0x83, 0x75, 0x00, 0xE0,
      0x01, 0x00, 0xE3, 0x02, 0x00, 0xC0, 0x0E, 0x00, 0xBD, 0xC0, 0x00, 0xA0, 0x98, 0x00,
      0xB0, 0x31, 0x7F, 0x00, 0x00, 0x7F, 0xB0, 0x11, 0x7F, 0x00, 0x00, 0x7F};
  Seed(dir, "note", note);
  const std::vector<uint8_t> timers = {0x02, 0xFF, 0x00, 0x03, 0x80, 0x00, 0x04, 0x03, 0x84,
                                       0x04, 0x80, 0x00, 0x04, 0x42, 0x90, 0x04, 0x21, 0xFF};
  Seed(dir, "timers", timers);
}

void VgmSeeds(const fs::path& dir) {
  constexpr pc::TimeNs kMs = 1'000'000;
  host::VgmWriter writer;
  const uint8_t writes[][2] = {{0x20, 0x01}, {0x40, 0x10}, {0x60, 0xF0}, {0x80, 0x77}, {0x23, 0x01},
                               {0x63, 0xF0}, {0x83, 0x77}, {0xA0, 0x98}, {0xB0, 0x31}};
  pc::TimeNs t = 0;
  for (const auto& w : writes) writer.Write(t += kMs / 3, w[0], w[1]);
  writer.Write(200 * kMs, 0xB0, 0x11);
  std::string error;
  Seed(dir, "note.vgm", writer.File(300 * kMs, u"seed", &error));
  if (!error.empty()) ok = false;
}

}  // namespace

// A pack of the given format (libarchive's name: "zip", "7zip", "ustar") and filter
// ("gzip", or empty) holding `members` (a name ending in / is a directory).
std::string Pack(const char* format, const char* filter,
                 const std::vector<std::pair<std::string, std::string>>& members) {
  std::vector<char> buffer(1 << 20);
  size_t used = 0;
  archive* a = archive_write_new();
  archive_write_set_format_by_name(a, format);
  if (*filter != 0) {
    archive_write_add_filter_by_name(a, filter);
    archive_write_set_options(a, "gzip:!timestamp");  // the same seed every time
  }
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  for (const auto& [name, bytes] : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    const bool dir = !name.empty() && name.back() == '/';
    archive_entry_set_filetype(e, dir ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(e, dir ? 0755 : 0644);
    archive_entry_set_size(e, dir ? 0 : static_cast<la_int64_t>(bytes.size()));
    archive_write_header(a, e);
    if (!dir) archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(e);
  }
  if (archive_write_close(a) != ARCHIVE_OK) {
    std::fprintf(stderr, "make_seeds: %s\n", archive_error_string(a));
    ok = false;
  }
  archive_write_free(a);
  return std::string(buffer.data(), used);
}

void PackSeeds(const fs::path& dir) {
  std::string sauce(128, ' ');
  sauce.replace(0, 7, "SAUCE00");
  sauce.replace(7, 5, "Title");
  sauce[94] = 1;
  sauce[95] = 1;
  const std::string picture = "\x1b[1;31mRED\r\nline\r\n\x1a" + sauce;
  const std::vector<std::pair<std::string, std::string>> members = {
      {"ONE.ANS", picture},
      {"long name.ans", "\x1b[44mblue"},
      {"sub/", ""},
      {"sub/DEEP.ANS", "deep"},
      {"../up.ans", "up"}};
  const std::string zip = Pack("zip", "", members);
  Seed(dir, "pack.zip", zip);
  Seed(dir, "pack.tar.gz", Pack("ustar", "gzip", members));
  Seed(dir, "pack.7z", Pack("7zip", "", members));
  Seed(dir, "nested.zip", Pack("zip", "", {{"INNER.ZIP", zip}, {"A.ANS", picture}}));

  // Hostile, and small: a signature before zeros; layers whose zeros come before the next
  // one; a stream declaring a 768 MiB dictionary, alone and beside an honest one; a pack of
  // many members.
  const std::string zeros(2 << 20, '\0');
  Seed(dir, "zeros-after-signature.zip", "PK\3\4" + std::string(200, '\0'));
  const std::string inner = Pack("ustar", "gzip", {{"ZEROS.BIN", zeros}, {"A.ANS", picture}});
  Seed(dir, "zeros-then-layer.tar.gz",
       Pack("ustar", "gzip", {{"ZEROS.BIN", zeros}, {"INNER.TGZ", inner}}));
  const std::string honest = Pack("ustar", "xz", members);
  const std::string huge = pc::test::WithXzDictionary(honest, 37);
  Seed(dir, "huge-dictionary.tar.xz", huge);
  Seed(dir, "dictionaries.zip",
       Pack("zip", "",
            {{"HONEST.TXZ", honest},
             {"HUGE.TXZ", huge},
             {"BAD.ZIP", "PK\3\4" + std::string(300, '\0')},
             {"CUT.TGZ", inner.substr(0, inner.size() / 2)}}));
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i < 500; ++i) many.push_back({"M" + std::to_string(i) + ".ANS", "m"});
  Seed(dir, "many.zip", Pack("zip", "", many));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vuriduz_fuzz_seeds SEEDS-DIR\n");
    return 2;
  }
  const fs::path seeds = argv[1];
  LoaderSeeds(seeds / "loader");
  ModuleSeeds(seeds / "module");
  DosSeeds(seeds / "dos");
  KeysSeeds(seeds / "keys");
  OptionsSeeds(seeds / "options");
  ChipSeeds(seeds / "chip");
  VgmSeeds(seeds / "vgm");
  PackSeeds(seeds / "pack");
  return ok ? 0 : 2;
}
