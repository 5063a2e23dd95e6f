#pragma once
// The file list: the background image, eight catalogue entries at a time inside its
// frame with one highlighted, and the keys that move the highlight, enter directories
// and drives, and pick a file.
#include <array>
#include <cstdint>

#include "browser/catalogue.h"
#include "browser/sauce_probe.h"
#include "pc/machine.h"
#include "shell/shell_state.h"

namespace vuriduz {

class Browser {
 public:
  static constexpr int kListLines = 8;
  static constexpr int kLineLength = 74;
  static constexpr int kFirstRow = 2;     // screen row of list line 0
  static constexpr int kFirstColumn = 4;  // screen column of a line's first byte
  static constexpr uint8_t kHighlightColour = 15, kLineColour = 8;
  static constexpr int16_t kPageStep = 7;  // one less than the window

  using ListLine = std::array<uint8_t, kLineLength>;

  Browser(pc::Machine& machine, ShellState& shell, Catalogue& catalogue, SauceProbe& probe);

  // Runs until Enter on a file or Esc; returns with shell.SelectedName set.
  void RunBrowser();

  // Keeps TopIndex and Cursor inside the catalogue and works out BottomIndex.
  void ClampPosition();
  // The text of entry `index`'s line (74 blanks for a slot not in use).
  ListLine BuildListLine(int index) const;
  // Probes the files that come into view, then stores the eight lines.
  void DrawList();

  int16_t BottomIndex = 0;  // the last entry shown, recomputed for every drawing

 private:
  void StoreLine(int line, const ListLine& text);
  void EnterEntry(const CatalogueEntry& entry);

  pc::Machine& machine_;
  ShellState& shell_;
  Catalogue& catalogue_;
  SauceProbe& probe_;
};

}  // namespace vuriduz
