#pragma once
// The emulated PC as a front-end has it: the program's services to run the program on,
// its frames and pictures, its sound, the user's VGA settings, the line the viewed file
// comes over, and where the program is on the host. The devices behind it are the
// machine's own (pc/src); a front-end gives the machine its clock, keys and outputs
// (pc::Frontend) and hears what the program views (pc::ViewingObserver).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/frontend.h"
#include "pc/line_transfer.h"
#include "pc/services.h"
#include "pc/vga_display.h"
#include "pc/viewing_observer.h"

namespace pc {

struct MachineConfig {
  std::filesystem::path Root = "/";    // host directory that is drive C:
  std::filesystem::path Cwd;           // current at start (empty: the root)
  std::vector<std::string> Arguments;  // the host's arguments; they make the command tail
  bool Opl2Present = true;
  ViewingObserver* Viewing = nullptr;  // told what the program views; may be null
};

class Machine {
 public:
  virtual ~Machine() = default;

  // What the DOS program runs on.
  virtual Services& Program() = 0;

  // The display as the registers stand now (what the next frame would show), and how
  // many frames have begun since power-on (the next one's number).
  virtual DisplayState CurrentDisplay() const = 0;
  virtual int64_t FramesBegun() const = 0;
  // The machine's clock.
  virtual TimeNs Now() const = 0;
  // Hands the front-end the sound of every sample up to the clock (at the end of a run).
  virtual void FinishSound() = 0;

  // The user's VGA settings (the monitor options and keys of a front-end), over what the
  // program wrote to the attribute controller and the sequencer: an unset one follows the
  // registers. A mode set leaves them; the next frame shows them.
  virtual void SetVgaOverride(const VgaOverride& settings) = 0;

  // The line speed of the DOS view's text files, in baud: at N baud the file being read
  // arrives at N / 10 bytes a second from its open, and the program's read of a byte not
  // yet there waits for it as any machine wait does. 0 is off (the default). Up to
  // kMaxLineSpeed; a change while a file loads holds from that moment for the rest of it.
  // A front-end may call these at any time, from its input poll too.
  virtual void SetLineSpeed(uint32_t baud) = 0;
  virtual uint32_t LineSpeed() const = 0;
  // The file now loading arrives at once from here on; the next one is paced again.
  virtual void FinishPacing() = 0;
  virtual LineTransfer Transfer() const = 0;

  // The host directory behind DOS's current directory (inside a pack, the one holding it).
  virtual std::filesystem::path CurrentHostDirectory() const = 0;
  // What the console wrote since the screen was last cleared (CP437 bytes, its last
  // 4 KiB): the program's last words, for a front-end whose screen is no text.
  virtual const std::string& ConsoleTranscript() const = 0;
};

// A machine in its power-on state, with the BIOS's text mode 3 set.
std::unique_ptr<Machine> MakeMachine(Frontend& frontend, MachineConfig config);

// DOS keeps this many bytes of the command tail; the rest of a longer one is cut.
inline constexpr size_t kCommandTailLimit = 127;
// The whole command tail a machine made from `config` would build from its arguments
// (host paths in their DOS forms), before DOS cuts it.
std::string CommandTailFor(const MachineConfig& config);

}  // namespace pc
