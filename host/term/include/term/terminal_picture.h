#pragma once
// The VGA picture in the terminal's own pixels: which protocol the terminal's answers
// allow, where the picture goes among its cells, and the bytes of each frame. Nothing
// here reads or writes the terminal; the front-end does (terminal_frontend.h).
//
// kitty first where it answers (exact colours, the picture replaced in place under one
// image id, through shared memory when the terminal reads ours), then sixel (16 colour
// registers; after the first frame only the cell rows that changed). The picture is the
// rasteriser's frame at the largest integer scale that fits the terminal's cells, centred
// in whole cells on black; a terminal too small for it once gets cells.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/monitor.h"
#include "pc/vga_display.h"
#include "term/graphics/indexed_image.h"
#include "term/graphics/kitty_graphics.h"
#include "term/graphics/terminal_replies.h"

namespace host {

enum class PictureProtocol : uint8_t { kCells, kKitty, kSixel };

struct PictureAbilities {
  PictureProtocol Protocol = PictureProtocol::kCells;
  bool SharedMemory = false;  // kitty read the object of our query: it runs on this machine
  std::optional<graphics::PixelSize> SixelMaxSize;
};

// The image ids of the kitty queries, and of the picture itself.
inline constexpr uint32_t kKittyQueryId = 7101, kKittySharedMemoryQueryId = 7102;
inline constexpr uint32_t kKittyImageId = 7100;

// What the replies allow. Nothing but cells unless the primary DA came (every terminal
// answers it, after the others): answers without it are a terminal that replies wrongly
// or too late.
PictureAbilities AbilitiesFrom(const graphics::TerminalReplies& replies);

// Whether a terminal multiplexer stands between the program and the terminal (tmux,
// screen; from $TMUX, $STY and $TERM): it passes graphics on only with options of its
// own and answers the queries itself, so cells are all it gets. Any may be null.
bool BehindMultiplexer(const char* term, const char* tmux, const char* sty);

// Whether the terminal says it is kitty ($TERM xterm-kitty, $KITTY_WINDOW_ID): it is not
// asked what it cannot answer. Either may be null.
bool LooksLikeKitty(const char* term, const char* kitty_window_id);

struct TerminalGeometry {
  int Columns = 0, Rows = 0;
  graphics::PixelSize Cell;  // {0, 0} when unknown
};

// The cell size in pixels: the terminal's own report (CSI 16 t), else the kernel's idea
// of the window (`window_pixels` over `columns` x `rows`, from TIOCGWINSZ), else the
// window report over the text area. Nothing for sizes no font has.
std::optional<graphics::PixelSize> CellSizeOf(const graphics::TerminalReplies& replies,
                                              graphics::PixelSize window_pixels, int columns,
                                              int rows);

struct PictureLayout {
  graphics::ImageSize Size;  // empty: too small a terminal for pixels
  int Row = 1, Column = 1;   // the picture's top-left cell, 1-based
  int CellColumns = 0, CellRows = 0;
  graphics::PixelSize Cell;
  bool Empty() const { return Size.Width <= 0 || Size.Height <= 0; }
  bool operator==(const PictureLayout&) const = default;
};

// Where a frame of frame_width x frame_height goes, at the monitor's aspect: square pixels
// at the largest integer scale, 4:3 at the square picture's height, or the whole box, in
// a box of at most 4096 x 4096 pixels. Empty (cells) where the square picture does not
// fit once (a 9-dot frame may lose its cells' ninth column). A sixel picture keeps off the
// last row (an image that reaches it scrolls the screen) and inside the largest image the
// terminal takes.
PictureLayout LayOutPicture(int frame_width, int frame_height, const TerminalGeometry& terminal,
                            const PictureAbilities& abilities, Aspect aspect = Aspect::kSquare);

class PictureEncoder {
 public:
  explicit PictureEncoder(const PictureAbilities& abilities,
                          std::string shared_memory_prefix = "/vuriduz");

  // Appends what shows `display` at `layout`: after Forget or at a new layout the screen
  // cleared to black and the whole picture; after that kitty replaces its image and sixel
  // sends the changed cell rows (nothing when nothing changed).
  void AppendFrame(const pc::DisplayState& display, const PictureLayout& layout, std::string& out);
  // The terminal's screen is unknown (a redraw): the next frame is sent whole.
  void Forget() { drawn_ = false; }
  // kitty frames through shared memory: false after a failure made them go inline.
  bool UsingSharedMemory() const { return shared_memory_; }

  // What takes the picture off the terminal, whatever state a cut-off frame left it in:
  // the open sequence ended; kitty's image deleted; the screen cleared.
  // `cut_off`: a frame may have been cut off inside its sequence (ended first with ST).
  static std::string Removal(PictureProtocol protocol, bool cut_off = true);

 private:
  PictureAbilities abilities_;
  bool shared_memory_;
  bool drawn_ = false;
  PictureLayout drawn_layout_;
  std::vector<uint32_t> frame_;
  graphics::IndexedImage image_, previous_;
  graphics::Palette palette_ = graphics::DefaultPalette();
  graphics::KittyEncoder kitty_;
  graphics::KittySharedMemory shared_;
};

}  // namespace host
