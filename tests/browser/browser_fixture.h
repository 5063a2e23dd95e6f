#pragma once
// A scratch drive C: with a tree of files, and the program on a machine over it, booted
// in any directory of the tree by the program's own start-up; the tests drive its
// browser modules. Keys are typed one a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/browser_screen.h"
#include "browser/catalogue.h"
#include "browser/listing_settings.h"
#include "browser/sauce_probe.h"
#include "emulated_machine.h"
#include "tests/support/program_rig.h"
#include "tests/support/scratch_drive.h"

namespace vuriduz::testing {

// BIOS key words (scan << 8 | character).
inline constexpr uint16_t kKeyEsc = 0x011B, kKeyEnter = 0x1C0D, kKeyUp = 0x4800, kKeyDown = 0x5000,
                          kKeyPgUp = 0x4900, kKeyPgDn = 0x5100, kKeyHome = 0x4700, kKeyEnd = 0x4F00,
                          kKeySpace = 0x3920;

// A 128-byte record with the given id, title and author (all blank-padded).
inline std::string SauceRecordBytes(std::string_view id, std::string_view title,
                                    std::string_view author) {
  std::string record(128, ' ');
  record.replace(0, id.size(), id);
  record.replace(5, 2, "00");
  record.replace(7, std::min<size_t>(title.size(), 35), title.substr(0, 35));
  record.replace(42, std::min<size_t>(author.size(), 20), author.substr(0, 20));
  return record;
}

class BrowserFixture {
 public:
  const std::filesystem::path& Root() const { return drive_.Root(); }
  void WriteFile(const std::string& path, std::string_view bytes) const {
    drive_.Write(path, bytes);
  }
  void MakeDir(const std::string& path) const { drive_.MakeDir(path); }
  void Remove(const std::string& path) const { drive_.Remove(path); }

  // Starts the program in `cwd` (below the root), without a parameter, up to the end of
  // its start-up, where the first scan comes next: StartDirectory recorded, drives A: to
  // C:. Booting again starts a fresh machine.
  void Boot(const std::string& cwd = "") {
    modules_.reset();
    rig_.reset();
    rig_.emplace(drive_, RigOptions{.Cwd = cwd, .LimitSeconds = 600});
    rig_->StartUp();
    machine = &rig_->machine;
    shell = &rig_->program.Shell;
    // The browser's modules of the test's own, over the settings the start-up left.
    modules_.emplace(*machine, *shell);
    catalogue = &modules_->Catalogue;
    probe = &modules_->Probe;
    browser = &modules_->Browser;
  }

  // Types the keys one a frame, after any typed before.
  void Keys(std::initializer_list<uint16_t> words) { rig_->Keys(words); }
  // Runs the browser over the keys, which must end it.
  void Browse(std::initializer_list<uint16_t> words) {
    Keys(words);
    browser->RunBrowser();
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < catalogue->EntryCount; ++i)
      names.push_back(catalogue->Entries[i].Name.Str());
    return names;
  }
  std::string CurrentDir() const { return machine->GetDos().GetDir(); }
  uint16_t PendingError() const { return machine->GetRuntime().PendingIoError(); }

  // List line k (0-7) as stored in video memory: 74 character bytes, and the attributes.
  std::string LineText(int k) const {
    std::string text;
    for (int x = 4; x <= 77; ++x) text += static_cast<char>(Cell(x, 2 + k)[0]);
    return text;
  }
  bool LineInAttribute(int k, uint8_t attribute) const {
    for (int x = 4; x <= 77; ++x) {
      if (Cell(x, 2 + k)[1] != attribute) return false;
    }
    return true;
  }
  const uint8_t* Cell(int x, int y) const {
    return machine->VideoMemory() + (y - 1) * 160 + (x - 1) * 2;
  }

  // The booted program's machine and settings, and the browser's modules on them.
  pc::EmulatedMachine* machine = nullptr;
  ListingSettings* shell = nullptr;
  Catalogue* catalogue = nullptr;
  SauceProbe* probe = nullptr;
  Browser* browser = nullptr;

 private:
  struct Modules {
    Modules(pc::Services& machine, ListingSettings& settings)
        : Catalogue(machine, settings),
          Probe(machine),
          Browser(machine, settings, Catalogue, Probe) {}
    vuriduz::Catalogue Catalogue;
    SauceProbe Probe;
    vuriduz::Browser Browser;
  };
  ScratchDrive drive_{"vuriduz-browser-"};  // built first, so it goes last
  std::optional<ProgramRig> rig_;
  std::optional<Modules> modules_;  // before the rig goes
};

}  // namespace vuriduz::testing
