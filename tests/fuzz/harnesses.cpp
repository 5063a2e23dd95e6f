#include "tests/fuzz/harnesses.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ansi/ansi_terminal.h"
#include "ansi/file_loader.h"
#include "ansi/smooth_scroller.h"
#include "emulated_machine.h"
#include "headless/headless_frontend.h"
#include "headless/headless_run.h"
#include "headless/key_script.h"
#include "headless/vgm_reader.h"
#include "headless/vgm_writer.h"
#include "music/music_player.h"
#include "pc/keyboard.h"
#include "pc/opl2_chip.h"
#include "term/terminal_keys.h"

namespace vuriduz::fuzz {

namespace fs = std::filesystem;

HarnessSettings HarnessSettings::FromEnvironment() {
  // Each check is on unless its variable is 0 (to look for other faults behind one).
  auto on = [](const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || std::string_view(value) != "0";
  };
  return {.Fifo = on("VURIDUZ_FUZZ_FIFO"),
          .TimeBounds = on("VURIDUZ_FUZZ_TIME_BOUNDS"),
          .OneLine = on("VURIDUZ_FUZZ_ONE_LINE")};
}

const Harness* FindHarness(std::string_view name) {
  for (const Harness& h : kHarnesses) {
    if (h.Name == name) return &h;
  }
  return nullptr;
}

namespace {

// The input taken apart front to back; past its end every read gives zeros.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Word32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return v;
  }
  // A length byte, then up to that many bytes.
  std::string Text() {
    const size_t length = std::min<size_t>(Byte(), size_ - at_);
    std::string text(reinterpret_cast<const char*>(data_ + at_), length);
    at_ += length;
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void Fail(const std::string& what) {
  throw HarnessFailure(what);
}

// A directory of the process's own under the temporary directory, removed at exit.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name) {
    std::string pattern = (fs::temp_directory_path() / ("vuriduz-fuzz-" + name + "-XXXXXX"));
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a scratch directory in " + pattern);
    path_ = pattern;
  }
  ~ScratchDir() {
    // Unreadable entries first get their bits back, or a non-root user can't remove them.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, ec);
    }
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

void WriteBytes(const fs::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) Fail("cannot write " + path.string());
}

// Runs `program` as the runtime runs a program; an exception other than the halt that
// escapes it is a finding (the runtime would turn it into runtime error 217).
void RunProgram(pc::EmulatedMachine& machine, const std::function<void()>& program) {
  std::string escaped;
  machine.GetRuntime().Run(
      [&] {
        try {
          program();
        } catch (const pc::HaltRequest&) {
          throw;
        } catch (const std::exception& e) {
          escaped = e.what();
          throw;
        } catch (...) {
          escaped = "an exception that is no std::exception";
          throw;
        }
      },
      [](const std::string&) {});
  if (!escaped.empty()) Fail("exception escaped the program: " + escaped);
}

// Ctrl-Break is acted on within 0.2 s of machine time.
constexpr pc::TimeNs kLimitSlack = pc::kNsPerSecond / 5;

void CheckEndTime(const pc::EmulatedMachine& machine, pc::TimeNs limit,
                  const HarnessSettings& settings) {
  if (!settings.TimeBounds || machine.Now() <= limit + kLimitSlack) return;
  Fail("the run went on to " + std::to_string(machine.Now() / 1'000'000) +
       " virtual ms, past its limit of " + std::to_string(limit / 1'000'000) + " ms");
}

uint16_t Key(uint8_t scan, uint8_t character = 0) {
  return static_cast<uint16_t>(scan << 8 | character);
}

}  // namespace

// --- loader ----------------------------------------------------------------------------

void FuzzLoader(const uint8_t* data, size_t size, const HarnessSettings& settings) {
  // A BEL holds the loader for 75 ms: 30 virtual seconds let 400 of them sound.
  constexpr pc::TimeNs kLimit = 30 * pc::kNsPerSecond;
  static const ScratchDir dir("loader");
  WriteBytes(dir.Path() / "PIC.ANS", data, size);

  host::HeadlessFrontend frontend;
  frontend.SetLimit(kLimit);
  // Pushes both ways, jumps to both ends and a stop, then Esc back to the browser.
  namespace scan = pc::scan;
  frontend.AddKeys(1, {Key(scan::kPageDown), Key(scan::kDown)});
  frontend.AddKeys(3, {Key(scan::kEnd)});
  frontend.AddKeys(5, {Key(scan::kPageUp), Key(scan::kUp)});
  frontend.AddKeys(8, {Key(scan::kSpace, ' '), Key(scan::kHome)});
  frontend.AddKeys(9, {Key(scan::kPageDown)});
  frontend.AddKeys(12, {Key(scan::kEsc, 0x1B)});
  pc::EmulatedMachine machine(frontend,
                              pc::MachineConfig{.Root = dir.Path(), .Opl2Present = false});
  AnsiTerminal terminal(machine);
  SmoothScroller scroller(machine, terminal);
  AnsiViewer viewer(machine, terminal, scroller);
  bool returned = false;
  RunProgram(machine, [&] {
    machine.GetConsole().Initialise();
    terminal.InitTerminal();
    std::memset(machine.VideoMemory(), 0, pc::EmulatedMachine::kVideoMemorySize);
    viewer.ViewFile(BoundedString<255>("PIC.ANS"));
    returned = true;
  });
  CheckEndTime(machine, kLimit, settings);
  if (returned) {
    const pc::VgaCrtc& crtc = machine.Crtc();
    if (crtc.Register(0x0C) != 0 || crtc.Register(0x0D) != 0 || crtc.Register(0x08) != 0) {
      Fail("the viewer returned with the display not at its start");
    }
  }
}

// --- module ----------------------------------------------------------------------------

void FuzzModule(const uint8_t* data, size_t size, const HarnessSettings& settings) {
  constexpr pc::TimeNs kLimit = 20 * pc::kNsPerSecond;
  // Enough ticks for a few pattern lines at any speed and the slides in between.
  constexpr pc::TimeNs kPlayTime = 3 * pc::kNsPerSecond;
  // A copy of exactly its size, so that a read past the end is the sanitizer's.
  const std::unique_ptr<uint8_t[]> image(new uint8_t[std::max<size_t>(size, 1)]);
  if (size > 0) std::memcpy(image.get(), data, size);

  host::HeadlessFrontend frontend;
  frontend.SetLimit(kLimit);
  pc::EmulatedMachine machine(frontend, pc::MachineConfig{});
  MusicPlayer player(machine);
  RunProgram(machine, [&] {
    player.InstallPlayer();
    if (player.StartMusic(image.get(), size) == MusicPlayer::kStarted) {
      machine.WaitUntil(machine.Now() + kPlayTime);
    }
  });
  CheckEndTime(machine, kLimit, settings);
  if (player.PlayerInstalled() != 0 || player.MusicPlaying() != 0) {
    Fail("the exit chain left the player installed or playing");
  }
}

// --- dos -------------------------------------------------------------------------------

namespace {

// Drive C: for the DOS calls: names of every kind, links to files and directories, a
// dangling link, link loops, links out of the root and to devices, a socket, unreadable
// entries (which root can read all the same) and, when asked for, a FIFO.
class DosTree {
 public:
  explicit DosTree(bool fifo) : scratch_(fifo ? "dos-fifo" : "dos"), fifo_(fifo) {
    const fs::path& base = scratch_.Path();
    root_ = base / "root";
    fs::create_directories(root_ / "ART" / "SUB");
    fs::create_directories(base / "outside");
    Write(base / "outside" / "OUT.TXT", "outside the root\r\n");
    Write(root_ / "ART" / "PIC.ANS",
          "\x1b[1;31mA\x1b[0m picture\r\n\x1a"
          "SAUCE00");
    Write(root_ / "ART" / "long picture name.ans", "long\r\n");
    Write(root_ / "ART" / "Long Picture Name 2.ANS", "long 2\r\n");
    Write(root_ / "ART" / "lower.ans", "lower\r\n");
    Write(root_ / "ART" / "a.b.c", "dots");
    Write(root_ / "ART" / ".hidden", "hidden");
    Write(root_ / "ART" / "SUB" / "DEEP.TXT", "deep\r\n");
    Write(root_ / "EMPTY.TXT", "");
    Write(root_ / "BIG.BIN", std::string(70'000, '\xdb'));
    Link("ART/PIC.ANS", root_ / "LINKFILE.ANS");
    Link("ART", root_ / "LINKDIR");
    Link("NOWHERE", root_ / "DANGLING");
    Link("SELF", root_ / "SELF");
    Link("LOOPB", root_ / "LOOPA");
    Link("LOOPA", root_ / "LOOPB");
    Link(".", root_ / "DIRLOOP");
    Link("../outside", root_ / "OUTSIDE");
    Link("/dev/null", root_ / "NULL.DEV");
    Link("/dev/zero", root_ / "ZERO.DEV");
    fs::create_directories(root_ / "LOCKED");
    Write(root_ / "LOCKED" / "INSIDE.TXT", "inside\r\n");
    Write(root_ / "LOCKED.TXT", "locked\r\n");
    ::chmod((root_ / "LOCKED").c_str(), 0);
    ::chmod((root_ / "LOCKED.TXT").c_str(), 0);
    MakeSocket(root_ / "SOCKET");
    if (fifo) {
      ::mkfifo((root_ / "FIFO").c_str(), 0644);
      Link("../FIFO", root_ / "ART" / "PIPE.ANS");
    }
    Link("../spot", root_ / "SWITCH.ANS");
    Retarget(0);
  }
  const fs::path& Root() const { return root_; }

  // SWITCH.ANS, a link whose target changes under the listing (the link's own directory
  // does not): a file, nothing, a directory or a FIFO. Each run starts with the file.
  void Retarget(uint8_t target) const {
    const fs::path spot = scratch_.Path() / "spot";
    std::error_code ec;
    fs::remove_all(spot, ec);
    switch (target % (fifo_ ? 4 : 3)) {
      case 0:
        Write(spot, "switched\r\n");
        break;
      case 1:
        break;
      case 2:
        fs::create_directory(spot, ec);
        break;
      default:
        ::mkfifo(spot.c_str(), 0644);
        break;
    }
  }

 private:
  static void Write(const fs::path& path, std::string_view bytes) {
    WriteBytes(path, bytes.data(), bytes.size());
  }
  static void Link(const char* target, const fs::path& link) {
    if (::symlink(target, link.c_str()) != 0) Fail("cannot make the link " + link.string());
  }
  static void MakeSocket(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path) return;  // a long TMPDIR: none
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return;
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
  }

  ScratchDir scratch_;
  fs::path root_;
  bool fifo_;
};

// What DOS shows of a host name: 8.3 in upper case, or "." / "..".
bool IsShownName(std::string_view name) {
  if (name == "." || name == "..") return true;
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != ext.npos) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || c == '*' || c == '?' || c == '\\' || c == '/' ||
           static_cast<uint8_t>(c) < 0x20;
  });
}

void CheckFound(uint16_t status, const pc::SearchRecord& record, uint8_t mask) {
  if (status != 0) return;
  if (!IsShownName(record.Name)) Fail("a search found a name DOS can't show: " + record.Name);
  // Directories, hidden and system entries only when the mask asks for them.
  if (record.Attr & 0x16 & ~mask) {
    Fail("a search with mask " + std::to_string(mask) + " found " + record.Name +
         " with attribute " + std::to_string(record.Attr));
  }
  if (record.Size < 0) Fail("a search found a negative size for " + record.Name);
}

}  // namespace

void FuzzDos(const uint8_t* data, size_t size, const HarnessSettings& settings) {
  // Made once a process, the first time each is wanted.
  static std::unique_ptr<DosTree> trees[2];
  std::unique_ptr<DosTree>& made = trees[settings.Fifo ? 1 : 0];
  if (!made) made = std::make_unique<DosTree>(settings.Fifo);
  const DosTree& tree = *made;
  tree.Retarget(0);

  host::HeadlessFrontend frontend;
  pc::EmulatedMachine machine(frontend, pc::MachineConfig{.Root = tree.Root(), .Cwd = tree.Root()});
  pc::Dos& dos = machine.GetDos();
  pc::Runtime& runtime = machine.GetRuntime();
  std::array<pc::SearchRecord, 2> records;
  std::array<uint8_t, 2> masks{};
  std::array<pc::TextFile, 2> texts;
  std::array<pc::UntypedFile, 2> files;
  std::vector<uint8_t> buffer(65536);

  // An open that blocks is freed only by a signal (libFuzzer's alarm, when fuzzing):
  // with the FIFO in the tree, one that took that long is a finding.
  auto reset = [&](auto& file, const std::string& name) {
    const auto start = std::chrono::steady_clock::now();
    dos.Reset(file, name);
    if (settings.Fifo && std::chrono::steady_clock::now() - start > std::chrono::seconds(1)) {
      Fail("opening \"" + name + "\" blocked");
    }
  };

  Input in(data, size);
  for (int call = 0; call < 256 && in.More(); ++call) {
    const uint8_t op = in.Byte();
    const int slot = op >> 6 & 1;
    switch (op & 0x1F) {
      case 0:
        dos.ChDir(in.Text());
        break;
      case 1: {
        masks[slot] = in.Byte();
        const std::string pattern = in.Text();
        CheckFound(dos.FindFirst(pattern, masks[slot], records[slot]), records[slot], masks[slot]);
        break;
      }
      case 2:
        CheckFound(dos.FindNext(records[slot]), records[slot], masks[slot]);
        break;
      case 3:
        reset(texts[slot], in.Text());
        break;
      case 4:  // what a search found, as the browser opens it
        reset(texts[slot], records[slot].Name);
        break;
      case 5:
        for (int n = in.Byte(); n >= 0; --n) dos.Read(texts[slot]);
        break;
      case 6:
        dos.Close(texts[slot]);
        break;
      case 7:
        reset(files[slot], in.Text());
        break;
      case 8:
        reset(files[slot], records[slot].Name);
        break;
      case 9:
        if (dos.FileSize(files[slot]) < 0) Fail("a negative file size");
        break;
      case 10: {
        // Any 40-bit position, before the start included.
        const auto high = static_cast<int8_t>(in.Byte());
        dos.Seek(files[slot], static_cast<int64_t>(high) << 32 | in.Word32());
        break;
      }
      case 11: {
        const size_t count = in.Byte() << 8 | in.Byte();
        if (dos.BlockRead(files[slot], buffer.data(), count) > count) Fail("read past its count");
        break;
      }
      case 12:
        dos.Close(files[slot]);
        break;
      case 13: {
        const std::string dir = dos.GetDir(in.Byte() & 7);
        if (dir.size() < 3 || dir[1] != ':' || dir[2] != '\\') Fail("GetDir gave " + dir);
        break;
      }
      case 14:
        dos.DiskSize(in.Byte() & 7);
        break;
      case 15:
        tree.Retarget(in.Byte());
        break;
      default:
        break;
    }
    // A pending error stops every file call: most calls start from a clean slate.
    if (!(op & 0x80)) runtime.TakeIoError();
  }
}

// --- pack ------------------------------------------------------------------------------

namespace {

// Every directory below `dir` (the pack's, and those of packs inside it), each file in them
// opened as the probe and the viewer open one. At most `budget` entries in all.
void WalkPack(pc::Dos& dos, pc::Runtime& runtime, int depth, int& budget,
              std::vector<uint8_t>& buffer) {
  pc::SearchRecord record;
  std::vector<pc::SearchRecord> found;
  for (uint16_t status = dos.FindFirst("*.*", 0x37, record); status == 0 && budget > 0;
       status = dos.FindNext(record), --budget) {
    CheckFound(status, record, 0x37);
    if (!(record.Attr & 0x10)) {
      if (record.Attr & 0x02 || record.Attr & 0x04) continue;
      pc::UntypedFile file;
      dos.Reset(file, record.Name);
      const int64_t size = dos.FileSize(file);
      if (size > 128) dos.Seek(file, size - 128);
      dos.BlockRead(file, buffer.data(), 128);
      dos.Close(file);
      runtime.TakeIoError();
      pc::TextFile text;
      dos.Reset(text, record.Name);
      for (int n = 0; n < 4096 && dos.Read(text) != 0x1A; ++n) {
      }
      dos.Close(text);
      runtime.TakeIoError();
    } else if (record.Name != "." && record.Name != ".." && depth < 4) {
      found.push_back(record);
    }
  }
  runtime.TakeIoError();
  for (const pc::SearchRecord& dir : found) {
    if (budget <= 0) break;
    dos.ChDir(dir.Name);
    if (runtime.TakeIoError() != 0) continue;
    WalkPack(dos, runtime, depth + 1, budget, buffer);
    dos.ChDir("..");
    runtime.TakeIoError();
  }
}

}  // namespace

void FuzzPack(const uint8_t* data, size_t size, const HarnessSettings&) {
  static const ScratchDir dir("pack");
  // A new name each run: the drive's archive cache keys files by inode and time.
  static uint64_t run = 0;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir.Path(), ignored)) fs::remove(entry, ignored);
  WriteBytes(dir.Path() / ("P" + std::to_string(run++ % 100000) + ".ZIP"), data, size);

  host::HeadlessFrontend frontend;
  pc::EmulatedMachine machine(frontend, pc::MachineConfig{.Root = dir.Path(), .Cwd = dir.Path()});
  std::vector<uint8_t> buffer(128);
  int budget = 512;
  WalkPack(machine.GetDos(), machine.GetRuntime(), 0, budget, buffer);
}

// --- keys ------------------------------------------------------------------------------

namespace {

std::vector<host::KeyEvent> DecodeWhole(const char* bytes, size_t size) {
  host::TerminalKeyDecoder decoder;
  host::TerminalInput input;
  decoder.Feed(bytes, size, input);
  decoder.Timeout(input);
  return input.Keys;
}

bool SameKeys(const std::vector<host::KeyEvent>& a, const std::vector<host::KeyEvent>& b) {
  return a == b;
}

}  // namespace

void FuzzKeys(const uint8_t* data, size_t size, const HarnessSettings&) {
  if (size == 0) return;
  // The first byte shapes the delivery: piece length 1-16, and a timeout after every
  // N-th piece (0: only at the end).
  const size_t piece = (data[0] & 15) + 1;
  const int timeout_every = data[0] >> 4;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const size_t count = size - 1;

  host::TerminalKeyDecoder decoder;
  pc::Keyboard keyboard;
  host::TerminalInput input;
  std::vector<host::KeyEvent>& keys = input.Keys;
  std::vector<host::KeyEvent> all;
  auto deliver = [&] {
    input.Actions.clear();  // the front-end's own keys never reach the keyboard
    for (const host::KeyEvent& key : keys) {
      if (key.CtrlBreak) {
        keyboard.PressCtrlBreak();
      } else if (!keyboard.Press(key.Word)) {
        keyboard.Take();  // the program reads as the user types on
      }
      if (keyboard.Count() < 0 || keyboard.Count() > pc::Keyboard::kCapacity) {
        Fail("the keyboard holds " + std::to_string(keyboard.Count()) + " keys");
      }
    }
    all.insert(all.end(), keys.begin(), keys.end());
    keys.clear();
  };
  int pieces = 0;
  for (size_t at = 0; at < count; at += piece) {
    decoder.Feed(bytes + at, std::min(piece, count - at), input);
    if (timeout_every != 0 && ++pieces % timeout_every == 0) decoder.Timeout(input);
    deliver();
  }
  decoder.Timeout(input);
  deliver();
  if (decoder.Pending()) Fail("bytes still pending after a timeout");
  int taken = 0;
  while (keyboard.Take()) {
    if (++taken > pc::Keyboard::kCapacity) Fail("the keyboard gives more keys than it holds");
  }
  // Without timeouts in between, how the bytes arrive changes nothing (below the decoder's
  // cap on what it keeps waiting).
  if (timeout_every == 0 && count <= 4096 && !SameKeys(all, DecodeWhole(bytes, count))) {
    Fail("keys depend on how the bytes were split");
  }
}

// --- options ---------------------------------------------------------------------------

namespace {

// Never an empty message, and with OneLine never more than one line.
void CheckMessage(const std::string& error, const char* what, const HarnessSettings& settings) {
  if (error.empty()) Fail(std::string(what) + " failed without a message");
  if (settings.OneLine && error.find_first_of("\r\n") != std::string::npos) {
    Fail(std::string(what) + " gave more than one line: " + error);
  }
}

void CheckKeys(const std::vector<host::ScriptedKey>& keys, const HarnessSettings& settings) {
  int64_t last = 0;
  for (const host::ScriptedKey& key : keys) {
    if (key.Frame < last) Fail("a key script went back in time");
    last = key.Frame;
    if (settings.TimeBounds && key.Frame > int64_t{1} << 31) {
      Fail("a key script reached frame " + std::to_string(key.Frame));
    }
  }
}

}  // namespace

void FuzzOptions(const uint8_t* data, size_t size, const HarnessSettings& settings) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  for (size_t from = 0; from <= size;) {
    const size_t nul = std::min(text.find('\0', from), size);
    args.emplace_back(text.substr(from, nul - from));
    from = nul + 1;
  }
  host::HeadlessOptions options;
  std::string error;
  if (host::ParseHeadlessArgs(args, options, &error)) {
    if (!(options.LimitSeconds > 0)) Fail("options with a limit of no time");
    if (options.Baud > pc::kMaxLineSpeed) Fail("options with a line faster than there is");
    CheckKeys(options.Keys, settings);
  } else {
    CheckMessage(error, "ParseHeadlessArgs", settings);
  }

  std::vector<host::ScriptedKey> keys;
  error.clear();
  if (host::ParseKeyScript(text, keys, &error)) {
    CheckKeys(keys, settings);
  } else {
    CheckMessage(error, "ParseKeyScript", settings);
  }
}

// --- chip ------------------------------------------------------------------------------

void FuzzChip(const uint8_t* data, size_t size, const HarnessSettings&) {
  pc::Opl2Chip chip;
  std::array<int16_t, 128> samples;
  Input in(data, size);
  while (in.More()) {
    const uint8_t reg = in.Byte();
    const uint8_t value = in.Byte();
    const uint8_t run = in.Byte();
    // Bits 7-6 = 01: the write on the pins, its data 0-63 master clocks after its index
    // (too soon below 17), both inside the next sample; otherwise between two samples.
    const bool on_pins = (run & 0xC0) == 0x40;
    if (on_pins) {
      const uint64_t at = chip.SamplesDone() * pc::Opl2Chip::kClocksPerSample + value % 8;
      chip.WritePort(at, false, reg);
      chip.WritePort(at + (run & 0x3F), true, value);
    } else {
      chip.WriteRegister(reg, value);
    }
    if (!on_pins && reg == 0x04 && (value & 0x80) && (chip.ReadStatus() & 0xE0)) {
      Fail("the IRQ reset left a flag set");
    }
    // Bit 7: the timers alone for up to 8,128 samples; otherwise up to 127 rendered.
    if (run & 0x80) {
      chip.AdvanceTimersOnly(static_cast<size_t>(run & 0x7F) * 64);
    } else {
      chip.Generate(samples.data(), run & 0x7F);
    }
    const uint8_t status = chip.ReadStatus();
    if ((status & 0x1F) != 0x06 || ((status & 0x80) != 0) != ((status & 0x60) != 0)) {
      Fail("status byte " + std::to_string(status));
    }
  }
  // Long enough for any envelope to move on from where the writes left it.
  for (int i = 0; i < 16; ++i) chip.Generate(samples.data(), samples.size());
}

// --- vgm -------------------------------------------------------------------------------

void FuzzVgm(const uint8_t* data, size_t size, const HarnessSettings& settings) {
  constexpr uint64_t kMaxSamples = 44'100;  // a second is enough to play what was read
  host::VgmTune tune;
  std::string error;
  if (!host::ParseVgm(data, size, kMaxSamples, tune, &error)) {
    CheckMessage(error, "ParseVgm", settings);
    return;
  }
  if (tune.Samples > kMaxSamples) Fail("the tune runs past its cut");
  uint64_t last = 0;
  for (const host::VgmRegisterWrite& w : tune.Writes) {
    if (w.Sample < last || w.Sample > tune.Samples) Fail("a write out of the tune's order");
    last = w.Sample;
  }
  for (const std::string& warning : tune.Warnings) CheckMessage(warning, "a VGM warning", settings);
  uint64_t played = 0;
  host::PlayVgm(tune, [&](const int16_t*, size_t n) { played += n; });
  // The player renders at the chip's rate up to the chip sample of the tune's end.
  const uint64_t expected = host::ChipSampleAt(tune.Samples);
  if (played != expected) {
    Fail("played " + std::to_string(played) + " samples of a tune of " + std::to_string(expected));
  }
}

}  // namespace vuriduz::fuzz
