#include "browser/browser_screen.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/key_codes.h"
#include "base/sauce_record.h"
#include "data/program_data.h"

namespace vuriduz {

namespace {
// Where the parts of a list line begin (0-based within the 74 bytes).
constexpr int kNameAt = 0;
constexpr int kKindAt = 28;
constexpr int kTitleAt = 16;
constexpr int kAuthorAt = 53;
constexpr std::string_view kDirectoryText = "dir";
constexpr std::string_view kDriveText = "drive";
constexpr size_t kBackgroundBytes = 80 * 43 * 2;
constexpr int kRowBytes = 160;

int16_t Wrap16(int value) {
  return static_cast<int16_t>(value);
}
}  // namespace

Browser::Browser(pc::Services& machine, const ListingSettings& settings, Catalogue& catalogue,
                 SauceProbe& probe)
    : machine_(machine), settings_(settings), catalogue_(catalogue), probe_(probe) {}

void Browser::ClampPosition() {
  if (TopIndex < 0) TopIndex = 0;
  BottomIndex = Wrap16(TopIndex + kListLines - 1);
  const int16_t last = Wrap16(catalogue_.EntryCount - 1);
  if (last < BottomIndex) BottomIndex = last;
  if (Cursor < TopIndex) Cursor = TopIndex;
  if (Cursor > BottomIndex) Cursor = BottomIndex;
}

Browser::ListLine Browser::BuildListLine(int index) const {
  ListLine line;
  line.fill(' ');
  if (index < 0 || index >= catalogue_.EntryCount) return line;
  const CatalogueEntry& entry = catalogue_.Entries[index];
  const std::string_view name = entry.Name.View();
  std::copy(name.begin(), name.end(), line.begin() + kNameAt);
  switch (entry.Kind) {
    case EntryKind::Directory:
      std::copy(kDirectoryText.begin(), kDirectoryText.end(), line.begin() + kKindAt);
      break;
    case EntryKind::Drive:
      std::copy(kDriveText.begin(), kDriveText.end(), line.begin() + kKindAt);
      break;
    case EntryKind::SauceFile:
      std::copy_n(entry.Sauce.begin() + sauce::kTitle.Offset, sauce::kTitle.Length,
                  line.begin() + kTitleAt);
      std::copy_n(entry.Sauce.begin() + sauce::kAuthor.Offset, sauce::kAuthor.Length,
                  line.begin() + kAuthorAt);
      break;
    case EntryKind::PlainFile:
    case EntryKind::Empty:
      break;
  }
  return line;
}

void Browser::StoreLine(int line, const ListLine& text) {
  pc::Console& console = machine_.GetConsole();
  const int row = kFirstRow + line;
  console.GotoXY(kFirstColumn, row);
  console.SetForeground(TopIndex + line == Cursor ? kHighlightColour : kLineColour);
  // Every byte is shown as its glyph, control bytes of a title included.
  uint8_t* cell = machine_.VideoMemory() + (row - 1) * kRowBytes + (kFirstColumn - 1) * 2;
  for (const uint8_t byte : text) {
    *cell++ = byte;
    *cell++ = console.TextAttribute;
  }
  // Where writing the line would have left the write position.
  console.GotoXY(kFirstColumn + kLineLength, row);
}

void Browser::DrawList() {
  machine_.GetConsole().SetBackground(0);
  for (int line = 0; line < kListLines; ++line) {
    const int index = TopIndex + line;
    if (index <= BottomIndex && index >= 0 && index < catalogue_.EntryCount) {
      CatalogueEntry& entry = catalogue_.Entries[index];
      if (entry.Kind == EntryKind::PlainFile && entry.Probed == 0) probe_.ProbeSauce(entry);
    }
    StoreLine(line, BuildListLine(index <= BottomIndex ? index : -1));
  }
}

void Browser::EnterEntry(const CatalogueEntry& entry) {
  pc::Dos& dos = machine_.GetDos();
  dos.ChDir(entry.Name.View());
  if (machine_.GetRuntime().TakeIoError() != 0) {
    // Its failure, if any, is ScanDirectory's to find.
    dos.ChDir(settings_.StartDirectory.View());
  }
  catalogue_.ScanDirectory();
  TopIndex = 0;
  Cursor = 0;
}

void Browser::RunBrowser() {
  pc::Console& console = machine_.GetConsole();
  std::memcpy(machine_.VideoMemory(), data::kBackgroundImage,
              std::min(data::kBackgroundImageSize, kBackgroundBytes));
  console.SetBackground(0);

  for (bool done = false; !done;) {
    ClampPosition();
    DrawList();

    const uint8_t c = console.ReadKey();
    const uint8_t x = c == key::kExtended ? console.ReadKey() : 0;
    if (c == key::kEsc) {
      done = true;
      SelectedName = kQuitName;
    }

    int16_t d = 0;
    switch (x) {
      case key::kUp:
        d = -1;
        break;
      case key::kPageUp:
        d = -kPageStep;
        break;
      case key::kDown:
        d = 1;
        break;
      case key::kPageDown:
        d = kPageStep;
        break;
      default:
        break;
    }
    const int16_t last = Wrap16(catalogue_.EntryCount - 1);
    Cursor = Wrap16(Cursor + d);
    if (Cursor < 0) Cursor = 0;
    if (Cursor > last) Cursor = last;
    if (TopIndex > Cursor) TopIndex = Wrap16(TopIndex + d);
    if (BottomIndex < Cursor) TopIndex = Wrap16(TopIndex + d);

    if (x == key::kHome) {
      TopIndex = 0;
      Cursor = 0;
    }
    if (x == key::kEnd) {
      TopIndex = Wrap16(catalogue_.EntryCount - kPageStep);
      Cursor = catalogue_.EntryCount;
    }

    if (c == key::kEnter && Cursor >= 0 && Cursor < catalogue_.EntryCount) {
      const CatalogueEntry& entry = catalogue_.Entries[Cursor];
      if (entry.Kind == EntryKind::Directory || entry.Kind == EntryKind::Drive) {
        EnterEntry(entry);
      } else {
        done = true;
        SelectedName = entry.Name;
      }
    }
  }
}

}  // namespace vuriduz
