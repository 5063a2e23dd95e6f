#include "term/terminal_picture.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "term/graphics/sixel.h"

namespace host {

namespace {

// Pixels either way at most, whatever cell or window size the terminal claims: the
// picture's buffers stay some tens of megabytes.
constexpr int kMaxBox = 4096;

// Cell sizes a font can have: anything else is a wrong answer.
bool PlausibleCell(const graphics::PixelSize& cell) {
  return cell.Width >= 2 && cell.Width <= 512 && cell.Height >= 4 && cell.Height <= 1024;
}

bool StartsWith(const char* text, std::string_view prefix) {
  return text != nullptr && std::string_view(text).starts_with(prefix);
}

}  // namespace

PictureAbilities AbilitiesFrom(const graphics::TerminalReplies& replies) {
  PictureAbilities abilities;
  if (!replies.PrimaryAttributes) return abilities;
  const graphics::KittyReply* kitty = graphics::KittyReplyFor(replies, kKittyQueryId);
  if (kitty != nullptr && kitty->Ok) {
    abilities.Protocol = PictureProtocol::kKitty;
    const graphics::KittyReply* shared =
        graphics::KittyReplyFor(replies, kKittySharedMemoryQueryId);
    abilities.SharedMemory = shared != nullptr && shared->Ok;
  } else if (replies.Sixel) {
    abilities.Protocol = PictureProtocol::kSixel;
    abilities.SixelMaxSize = replies.SixelMaxSize;
  }
  return abilities;
}

bool BehindMultiplexer(const char* term, const char* tmux, const char* sty) {
  const auto set = [](const char* value) { return value != nullptr && value[0] != '\0'; };
  return set(tmux) || set(sty) || StartsWith(term, "screen") || StartsWith(term, "tmux");
}

bool LooksLikeKitty(const char* term, const char* kitty_window_id) {
  return (kitty_window_id != nullptr && kitty_window_id[0] != '\0') ||
         (term != nullptr && std::string_view(term) == "xterm-kitty");
}

std::optional<graphics::PixelSize> CellSizeOf(const graphics::TerminalReplies& replies,
                                              graphics::PixelSize window_pixels, int columns,
                                              int rows) {
  if (replies.CellPixels && PlausibleCell(*replies.CellPixels)) return replies.CellPixels;
  if (window_pixels.Width > 0 && window_pixels.Height > 0 && columns > 0 && rows > 0) {
    // Some terminals count their border in: it is less than a cell, and the division
    // drops it.
    const graphics::PixelSize cell{window_pixels.Width / columns, window_pixels.Height / rows};
    if (PlausibleCell(cell)) return cell;
  }
  const std::optional<graphics::PixelSize> cell = graphics::CellPixelSize(replies);
  if (cell && PlausibleCell(*cell)) return cell;
  return std::nullopt;
}

PictureLayout LayOutPicture(int frame_width, int frame_height, const TerminalGeometry& terminal,
                            const PictureAbilities& abilities, Aspect aspect) {
  PictureLayout layout;
  const graphics::PixelSize& cell = terminal.Cell;
  const int rows =
      abilities.Protocol == PictureProtocol::kSixel ? terminal.Rows - 1 : terminal.Rows;
  if (abilities.Protocol == PictureProtocol::kCells || !PlausibleCell(cell) || rows < 1 ||
      terminal.Columns < 1 || frame_width < 1 || frame_height < 1)
    return layout;
  int box_width =
      static_cast<int>(std::min<int64_t>(kMaxBox, int64_t{terminal.Columns} * cell.Width));
  int box_height = static_cast<int>(std::min<int64_t>(kMaxBox, int64_t{rows} * cell.Height));
  if (abilities.Protocol == PictureProtocol::kSixel && abilities.SixelMaxSize) {
    box_width = std::min(box_width, abilities.SixelMaxSize->Width);
    box_height = std::min(box_height, abilities.SixelMaxSize->Height);
  }
  // Pixels only where the square picture fits at least once (a 9-dot frame losing no more
  // than the gap column of its cells): shrunk further it would drop strokes of its letters,
  // which the cells show whole.
  const graphics::ImageSize square =
      graphics::FitPicture(frame_width, frame_height, box_width, box_height);
  if (square.Height < frame_height) return layout;
  // The palette stays the VGA's 16 colours at every aspect: rows and columns are repeated
  // (or dropped) rather than blended, so the protocols keep their 16-colour images. 4:3
  // keeps the square picture's height, as the window does.
  graphics::ImageSize size = square;
  if (aspect == Aspect::kStretch) {
    size = {box_width, box_height};
  } else if (aspect == Aspect::kFourThree) {
    size.Width =
        static_cast<int>(std::min<int64_t>(box_width, (int64_t{square.Height} * 4 + 1) / 3));
  }
  layout.Size = size;
  layout.Cell = cell;
  layout.CellColumns = (size.Width + cell.Width - 1) / cell.Width;
  layout.CellRows = (size.Height + cell.Height - 1) / cell.Height;
  layout.Column = (terminal.Columns - layout.CellColumns) / 2 + 1;
  layout.Row = (rows - layout.CellRows) / 2 + 1;
  return layout;
}

PictureEncoder::PictureEncoder(const PictureAbilities& abilities, std::string shared_memory_prefix)
    : abilities_(abilities),
      shared_memory_(abilities.SharedMemory),
      shared_(std::move(shared_memory_prefix)) {}

void PictureEncoder::AppendFrame(const pc::DisplayState& display, const PictureLayout& layout,
                                 std::string& out) {
  if (layout.Empty() || abilities_.Protocol == PictureProtocol::kCells) return;
  const int width = pc::DisplayWidth(display);
  frame_.resize(static_cast<size_t>(width) * pc::kDisplayHeight);
  pc::RenderFrame(display, frame_.data(), width);
  graphics::ScaleFrame(frame_.data(), width, pc::kDisplayHeight, palette_, layout.Size, image_);
  const bool whole = !drawn_ || layout != drawn_layout_;
  // A change the picture does not show (the cursor where it is hidden...) costs nothing.
  if (!whole && image_ == previous_) return;
  if (whole) out += "\x1b[0;48;2;0;0;0m\x1b[2J\x1b[0m";
  if (abilities_.Protocol == PictureProtocol::kKitty) {
    const graphics::KittyPlacement placement{
        .ImageId = kKittyImageId, .PlacementId = 1, .Row = layout.Row, .Column = layout.Column};
    std::string error;
    if (shared_memory_ &&
        !shared_.AppendFrame(image_, palette_, placement, graphics::KittyFormat::Rgb, out, error))
      shared_memory_ = false;  // no more objects to be had: the pixels go inline
    if (!shared_memory_) kitty_.AppendFrame(image_, palette_, placement, {}, out);
  } else {
    const graphics::SixelPlacement placement{.Row = layout.Row,
                                             .Column = layout.Column,
                                             .CellWidth = layout.Cell.Width,
                                             .CellHeight = layout.Cell.Height};
    if (whole) {
      graphics::AppendSixelImage(image_, palette_, placement, out);
    } else {
      graphics::AppendSixelChanges(previous_, image_, palette_, placement, out);
    }
  }
  std::swap(previous_, image_);
  drawn_ = true;
  drawn_layout_ = layout;
}

std::string PictureEncoder::Removal(PictureProtocol protocol, bool cut_off) {
  // ST ends a DCS or APC a frame was cut off in; kitty logs one outside as a parse error.
  std::string out = cut_off ? "\x1b\\" : "";
  if (protocol == PictureProtocol::kKitty) {
    // A last chunk ends an upload cut off between its chunks, so that kitty takes the
    // deletion as a command and not as more of the image.
    out += "\x1b_Gm=0,q=2;\x1b\\";
    out += graphics::KittyDelete(kKittyImageId);
  }
  out += "\x1b[0m\x1b[2J";
  return out;
}

}  // namespace host
