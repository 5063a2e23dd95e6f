#include "gallery/picture_render.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "ansi/ansi_terminal.h"
#include "ansi/file_loader.h"
#include "ansi/smooth_scroller.h"
#include "base/bounded_string.h"
#include "gallery/dos_errors.h"
#include "gallery/picture_machine.h"
#include "gallery/sauce_fields.h"
#include "host/monitor_settings.h"
#include "host/sauce_settings.h"
#include "pc/runtime.h"
#include "pc/services.h"
#include "pc/vga_display.h"

namespace host::gallery {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull, kFnvPrime = 1099511628211ull;
constexpr size_t kBlock = 64 * 1024;
constexpr int kRowLines = 16;
constexpr int kCellsPerScreen = pc::kDisplayColumns * pc::kDisplayRows;

// Reads the file whole through an untyped open: its hash and its tail.
// False with the DOS error in *error when it cannot be read.
bool ReadBytes(pc::Services& program, const std::string& dos_path, SourceBytes& out,
               std::string* error) {
  pc::Dos& dos = program.GetDos();
  pc::Runtime& runtime = program.GetRuntime();
  runtime.TakeIoError();
  pc::UntypedFile file;
  dos.Reset(file, dos_path);
  if (const uint16_t code = runtime.TakeIoError(); code != 0) {
    *error = "cannot be opened: " + DosError(code);
    return false;
  }
  out.Size = dos.FileSize(file);
  out.Hash = kFnvOffset;
  std::vector<uint8_t> block(kBlock);
  int64_t at = 0;
  while (at < out.Size) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(kBlock, out.Size - at));
    const size_t got = dos.BlockRead(file, block.data(), want);
    for (size_t i = 0; i < got; ++i) out.Hash = (out.Hash ^ block[i]) * kFnvPrime;
    at += static_cast<int64_t>(got);
    // The tail is kept as it passes, so a file is read once.
    const size_t keep = std::min(got, kSauceTailMax);
    out.Tail.insert(out.Tail.end(), block.begin() + static_cast<ptrdiff_t>(got - keep),
                    block.begin() + static_cast<ptrdiff_t>(got));
    if (out.Tail.size() > kSauceTailMax)
      out.Tail.erase(out.Tail.begin(),
                     out.Tail.begin() + static_cast<ptrdiff_t>(out.Tail.size() - kSauceTailMax));
    if (got < want) break;
  }
  dos.Close(file);
  if (const uint16_t code = runtime.TakeIoError(); code != 0 || at < out.Size) {
    *error = "cannot be read: " + DosError(code != 0 ? code : pc::kIoDiskRead);
    return false;
  }
  return true;
}

std::string TimeUp(std::chrono::milliseconds limit) {
  return "took longer than " + std::to_string(limit.count() / 1000) + " s";
}

// The loader on a screen as the viewer has it before a picture: the console started, the
// tall screen cleared to zero bytes, the cursor off.
void LoadAsTheViewerDoes(pc::Services& program, const std::string& dos_path, uint16_t& rows_used) {
  program.GetConsole().Initialise();
  vuriduz::AnsiTerminal terminal(program);
  terminal.InitTerminal();
  std::memset(program.VideoMemory(), 0, pc::Services::kVideoMemorySize);
  pc::Registers r;
  r.SetAH(0x01);
  r.CX = 0x2000;  // CH bit 5: no cursor
  program.VideoBios(r);
  vuriduz::SmoothScroller scroller(program, terminal);
  vuriduz::AnsiViewer viewer(program, terminal, scroller);
  viewer.LoadFile(vuriduz::BoundedString<255>(dos_path));
  rows_used = terminal.RowsUsed;
}

// Rows [0, rows) of the tall screen: screen by screen, each from its own start address,
// as the scroller would show them; a last part screen is drawn whole and cut.
void DrawRows(pc::DisplayState s, int rows, std::vector<uint32_t>& pixels, int width) {
  std::vector<uint32_t> screen(static_cast<size_t>(width) * pc::kDisplayHeight);
  s.PresetRowScan = 0;
  for (int top = 0; top < rows; top += pc::kDisplayRows) {
    s.StartAddress = static_cast<uint16_t>(top / pc::kDisplayRows * kCellsPerScreen);
    pc::RenderFrame(s, screen.data(), width);
    const int lines = std::min(pc::kDisplayRows, rows - top) * kRowLines;
    std::copy_n(screen.begin(), static_cast<size_t>(lines) * width,
                pixels.begin() + static_cast<ptrdiff_t>(top) * kRowLines * width);
  }
}

}  // namespace

SourceBytes ReadSource(const fs::path& root, const std::string& dos_path,
                       const std::atomic<bool>& stop, std::chrono::milliseconds limit,
                       std::string* error) {
  PictureMachine machine(root, stop, PictureMachine::Clock::now() + limit);
  SourceBytes bytes;
  try {
    if (!ReadBytes(machine.Program(), dos_path, bytes, error)) return {};
  } catch (const pc::HaltRequest&) {
    *error = machine.Stopped() ? "stopped" : TimeUp(limit);
    return {};
  }
  return bytes;
}

RenderedPicture RenderPicture(const fs::path& root, const std::string& dos_path,
                              const RenderOptions& options, const std::atomic<bool>& stop) {
  RenderedPicture picture;
  if (dos_path.size() > vuriduz::BoundedString<255>::kCapacity) {
    picture.Error = "its DOS path is longer than the loader takes";
    return picture;
  }
  PictureMachine machine(root, stop, PictureMachine::Clock::now() + options.TimeLimit);
  pc::Services& program = machine.Program();
  try {
    if (!ReadBytes(program, dos_path, picture.Source, &picture.Error)) return picture;
    LoadAsTheViewerDoes(program, dos_path, picture.RowsUsed);
  } catch (const pc::HaltRequest&) {
    picture.Stopped = machine.Stopped();
    picture.Error = picture.Stopped ? "stopped" : TimeUp(options.TimeLimit);
    return picture;
  }
  picture.Rows = std::min<int>(picture.RowsUsed, vuriduz::AnsiViewer::kRowLimit);
  // Cut: loading stopped for rows, before the reads reached the text's end.
  picture.Cut = picture.RowsUsed >= vuriduz::AnsiViewer::kRowLimit && !machine.ClosedAtEnd();

  MonitorSettings settings;
  if (options.FollowSauce) {
    if (auto sauce = SauceSettingsOf(picture.Source.Tail)) {
      settings = *sauce;
      picture.FromSauce = true;
    }
  }
  picture.RecordAspect = settings.PictureAspect;
  machine.SetVgaOverride(VgaOverrideOf(settings));
  pc::DisplayState s = machine.CurrentDisplay();
  s.Frame = 0;  // the first blink phase: blinking characters show
  picture.Ice = !s.BlinkEnabled;
  picture.LetterSpacing = s.CharacterWidth == 8 ? 8 : 9;
  picture.Width = pc::DisplayWidth(s);
  // An empty file is one blank row: a picture needs a line.
  const int drawn = std::max(picture.Rows, 1);
  picture.Height = drawn * kRowLines;
  picture.Pixels.assign(static_cast<size_t>(picture.Width) * picture.Height, 0);
  DrawRows(s, drawn, picture.Pixels, picture.Width);
  return picture;
}

}  // namespace host::gallery
