#pragma once
// What the terminal says about itself, taken out of its input stream. The front-end sends
// the queries once (CapabilityQueries), then passes every byte it reads through a
// TerminalReplyReader for the whole run: the replies are taken out wherever they fall,
// also late ones, and everything else (the keys) comes back unchanged, in order, for the
// key decoder. Held bytes are bounded; nothing here waits or reads.
//
//   kitty graphics   ESC _ G i=<id> ; OK ST        (or ; <ERROR>:<text> ST)
//   primary DA       CSI ? 62 ; 4 ; ... c          (4 after the class: sixel)
//   window pixels    CSI 4 ; <height> ; <width> t  (asked by CSI 14 t)
//   cell pixels      CSI 6 ; <height> ; <width> t  (CSI 16 t)
//   text area        CSI 8 ; <rows> ; <columns> t  (CSI 18 t)
//   XTSMGRAPHICS     CSI ? 1 ; 0 ; <registers> S,  CSI ? 2 ; 0 ; <width> ; <height> S
//
// Every terminal answers the primary device attributes, and in order, so its reply is the
// end of the answers: what has not come before it is not supported.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::graphics {

// The queries above, the primary DA last; `more_kitty` (other kitty queries) goes right
// after the first one. XTSMGRAPHICS only with `sixel_geometry`: kitty, which has no sixel,
// logs it as a parse error.
std::string CapabilityQueries(uint32_t kitty_query_id, std::string_view more_kitty = {},
                              bool sixel_geometry = true);

struct PixelSize {
  int Width = 0, Height = 0;
  bool operator==(const PixelSize&) const = default;
};

struct KittyReply {
  uint32_t ImageId = 0;
  bool Ok = false;
  std::string Message;  // "OK" or the error, cut to kMaxMessage bytes
  bool operator==(const KittyReply&) const = default;
};

struct TerminalReplies {
  static constexpr size_t kMaxKittyReplies = 8;

  bool PrimaryAttributes = false;  // the primary DA reply came: all earlier answers are in
  // How many primary DA replies came (saturating): asked again after each frame, it tells
  // what the terminal has taken.
  int PrimaryAttributesReplies = 0;
  bool Sixel = false;
  std::vector<KittyReply> Kitty;  // the last kMaxKittyReplies, oldest first
  std::optional<PixelSize> WindowPixels, CellPixels;
  std::optional<int> Rows, Columns;
  std::optional<int> SixelRegisters;
  std::optional<PixelSize> SixelMaxSize;
};

// The cell size: the terminal's own report, else its window pixels over its text area.
std::optional<PixelSize> CellPixelSize(const TerminalReplies& replies);

// The latest kitty reply about `image_id`; nothing when none came.
const KittyReply* KittyReplyFor(const TerminalReplies& replies, uint32_t image_id);

class TerminalReplyReader {
 public:
  static constexpr size_t kMaxReply = 512;   // longer is garbage, not a reply
  static constexpr size_t kMaxMessage = 80;  // of a kitty error text

  // Takes the replies out of `bytes`; appends the rest to `passthrough`. A sequence cut at
  // the end is held until its rest comes.
  void Feed(const char* bytes, size_t count, std::string& passthrough);
  // Nothing more has come for a while: held bytes that may be a key (a lone ESC, ESC [ 1 ;)
  // go to `passthrough`; the start of a reply whose rest never came is dropped.
  void Flush(std::string& passthrough);
  bool Pending() const { return !pending_.empty(); }

  const TerminalReplies& Replies() const { return replies_; }

 private:
  // Parses from pending_ at i; the size taken, 0 when incomplete, npos when not a reply.
  size_t Take(size_t i);
  size_t TakeCsi(size_t i);
  size_t TakeApc(size_t i);

  // Dropping the rest of a reply that grew past kMaxReply.
  enum class Skip { kNone, kApc, kCsi };

  std::string pending_;
  Skip skip_ = Skip::kNone;
  TerminalReplies replies_;
};

}  // namespace host::graphics
