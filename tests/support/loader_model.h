#pragma once
// The loader as its description has it, for tests to check the real one against: the
// text reader looks one byte ahead, so a chunk is handed to the terminal only once the
// byte after it (or the file's end) has arrived; a chunk ends after a blank or an "m",
// when 255 bytes are gathered, or before a CR, a 1Ah or the end; FF bytes are dropped; a
// CR and an LF after it are taken as a line end between chunks; loading stops at 255
// rows in use. The memory starts as zero bytes, the attribute 07h.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ansi/ansi_terminal.h"
#include "emulated_machine.h"
#include "headless/headless_frontend.h"

namespace vuriduz::testing {

class LoaderModel {
 public:
  static constexpr uint16_t kRowLimit = 255;

  explicit LoaderModel(const std::string& file) : machine_(frontend_, {}), terminal_(machine_) {
    machine_.GetConsole().Initialise();
    terminal_.InitTerminal();
    std::memset(machine_.VideoMemory(), 0, pc::EmulatedMachine::kVideoMemorySize);
    machine_.GetConsole().TextAttribute = 0x07;
    terminal_.StartPicture();
    const size_t end = std::min(file.find('\x1A'), file.size());
    auto line_end = [&](size_t i) { return i >= end || file[i] == '\r'; };
    for (size_t pos = 0; pos < end;) {
      Chunk chunk;
      for (;;) {
        const char b = file[pos++];
        if (b != '\x0C') chunk.Bytes += b;
        if (b == ' ' || b == 'm' || chunk.Bytes.size() == 255 || line_end(pos)) break;
      }
      chunk.Lookahead = pos;
      if (pos < end && file[pos] == '\r') {
        chunk.LineEnd = true;
        ++pos;
        if (pos < end && file[pos] == '\n') ++pos;
      }
      chunks_.push_back(chunk);
    }
  }

  // The memory once every chunk whose look-ahead byte (its offset in the file) `arrived`
  // says is there has been fed.
  const uint8_t* FeedWhile(const std::function<bool(size_t lookahead)>& arrived) {
    while (next_ < chunks_.size() && terminal_.RowsUsed < kRowLimit &&
           arrived(chunks_[next_].Lookahead)) {
      terminal_.FeedText(chunks_[next_].Bytes);
      if (chunks_[next_].LineEnd) terminal_.NextLine();
      ++next_;
    }
    return machine_.VideoMemory();
  }
  // The whole file loaded.
  const uint8_t* Whole() {
    return FeedWhile([](size_t) { return true; });
  }
  // Whether every chunk the loader feeds has been fed.
  bool Done() const { return next_ == chunks_.size() || terminal_.RowsUsed >= kRowLimit; }
  // Whether loading stopped at the row limit with chunks left.
  bool Cut() const { return next_ < chunks_.size() && terminal_.RowsUsed >= kRowLimit; }
  uint16_t RowsUsed() const { return terminal_.RowsUsed; }

 private:
  struct Chunk {
    std::string Bytes;
    size_t Lookahead = 0;
    bool LineEnd = false;
  };
  host::HeadlessFrontend frontend_;
  pc::EmulatedMachine machine_;
  AnsiTerminal terminal_;
  std::vector<Chunk> chunks_;
  size_t next_ = 0;
};

}  // namespace vuriduz::testing
