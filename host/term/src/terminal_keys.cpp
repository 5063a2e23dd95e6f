#include "term/terminal_keys.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "host/utf8.h"
#include "pc/keyboard.h"

namespace host {

namespace {

// The keys of CSI/SS3 sequences: by their final byte, or by the number before a "~".
constexpr struct {
  char Final;
  int Number;  // "~" only
  uint8_t Scan;
} kSequenceKeys[] = {
    {'A', 0, pc::scan::kUp},     {'B', 0, pc::scan::kDown},     {'C', 0, pc::scan::kRight},
    {'D', 0, pc::scan::kLeft},   {'H', 0, pc::scan::kHome},     {'F', 0, pc::scan::kEnd},
    {'~', 1, pc::scan::kHome},   {'~', 7, pc::scan::kHome},     {'~', 2, pc::scan::kInsert},
    {'~', 3, pc::scan::kDelete}, {'~', 4, pc::scan::kEnd},      {'~', 8, pc::scan::kEnd},
    {'~', 5, pc::scan::kPageUp}, {'~', 6, pc::scan::kPageDown},
};

// The function keys: SS3 P-S (F1-F4), and "~" numbers with the gaps of the VT220's
// keyboard (F1-F5 as 11-15 on some terminals, F6-F10 as 17-21, F11 and F12 as 23, 24).
constexpr struct {
  char Final;
  int Number;  // "~" only
  int Function;
} kFunctionKeys[] = {
    {'P', 0, 1},  {'Q', 0, 2},   {'R', 0, 3},   {'S', 0, 4},   {'~', 11, 1}, {'~', 12, 2},
    {'~', 13, 3}, {'~', 14, 4},  {'~', 15, 5},  {'~', 17, 6},  {'~', 18, 7}, {'~', 19, 8},
    {'~', 20, 9}, {'~', 21, 10}, {'~', 23, 11}, {'~', 24, 12},
};

// The scan code a sequence names, 0 when it names no key we type.
uint8_t ScanOfSequence(char final, int number) {
  for (const auto& key : kSequenceKeys) {
    if (key.Final == final && (final != '~' || key.Number == number)) return key.Scan;
  }
  return 0;
}

// The function key (1-12) a sequence names, 0 for none.
int FunctionKeyOfSequence(char final, int number) {
  for (const auto& key : kFunctionKeys) {
    if (key.Final == final && (final != '~' || key.Number == number)) return key.Function;
  }
  return 0;
}

// A key that the front-end may keep: its action, or the key for the program.
void AddHostKey(HostKey key, std::optional<KeyEvent> program_key, TerminalInput& input) {
  if (const auto action = FrontendActionFor(key)) {
    input.Actions.push_back(*action);
  } else if (program_key) {
    input.Keys.push_back(*program_key);
  }
}

void AddFunctionKey(int n, TerminalInput& input) {
  // F1-F10 have BIOS words; F11 and F12 are the enhanced keyboard's, which our BIOS lacks.
  std::optional<KeyEvent> key;
  if (n <= 10) key = KeyEvent{pc::KeyWordForScan(static_cast<uint8_t>(pc::scan::kF1 + n - 1))};
  AddHostKey(FunctionKey(n), key, input);
}

// A mouse report's button code: the wheel's notches are Up and Down presses (64 up, 65
// down; 4, 8 and 16 are Shift, Alt and Ctrl). Buttons and motion type nothing.
void AddMouseButton(int code, TerminalInput& input) {
  if (code & 32) return;  // motion with a button held
  switch (code & ~(4 | 8 | 16)) {
    case 64:
      input.Keys.push_back({pc::KeyWordForScan(pc::scan::kUp)});
      break;
    case 65:
      input.Keys.push_back({pc::KeyWordForScan(pc::scan::kDown)});
      break;
    default:
      break;
  }
}

// The key of a control byte, none for those that name no key we type. Ctrl-C is
// Ctrl-Break; Enter may come as CR or LF, Backspace as DEL or BS.
std::optional<KeyEvent> KeyOfControl(uint8_t b) {
  switch (b) {
    case 0x03:
      return kCtrlBreakKey;
    case '\r':
    case '\n':
      return KeyEvent{pc::KeyWordForCharacter('\r')};
    case 0x7F:
    case '\b':
      return KeyEvent{pc::KeyWordForCharacter('\b')};
    case '\t':
      return KeyEvent{pc::KeyWordForCharacter('\t')};
    default:
      return std::nullopt;
  }
}

}  // namespace

void TerminalKeyDecoder::Feed(const char* bytes, size_t count, TerminalInput& input) {
  // A piece at a time, so that what is kept back is only ever an unfinished sequence; one
  // that grows past any real sequence is junk, and dropped.
  constexpr size_t kPiece = 4096;
  for (size_t done = 0; done < count;) {
    const size_t piece = std::min(kPiece, count - done);
    pending_.append(bytes + done, piece);
    done += piece;
    Drain(input, false);
    if (pending_.size() > kPiece) pending_.clear();
  }
}

void TerminalKeyDecoder::Timeout(TerminalInput& input) {
  Drain(input, true);
}

void TerminalKeyDecoder::Drain(TerminalInput& input, bool flush) {
  std::vector<KeyEvent>& keys = input.Keys;
  size_t i = 0;
  const std::string_view p = pending_;
  while (i < p.size()) {
    const auto b = static_cast<uint8_t>(p[i]);
    if (b == 0x1B) {
      if (i + 1 == p.size()) {
        if (!flush) break;  // maybe the start of a sequence
        keys.push_back({pc::KeyWordForCharacter('\x1b')});
        ++i;
        continue;
      }
      const char intro = p[i + 1];
      if (intro == '[' && i + 2 < p.size() && p[i + 2] == 'M') {
        // An X10 mouse report: three bytes after the M, the first the button plus 32.
        if (i + 6 > p.size()) {
          if (!flush) break;
          i = p.size();
          continue;
        }
        AddMouseButton(static_cast<uint8_t>(p[i + 3]) - 32, input);
        i += 6;
        continue;
      }
      if (intro == '[' && i + 2 < p.size() && p[i + 2] == '[') {
        // The Linux console's F1-F5: ESC [ [ A to E.
        if (i + 3 == p.size()) {
          if (!flush) break;
          i = p.size();
          continue;
        }
        const char letter = p[i + 3];
        if (letter >= 'A' && letter <= 'E') AddFunctionKey(letter - 'A' + 1, input);
        i += 4;
        continue;
      }
      if (intro == '[' || intro == 'O') {
        // Parameters, then a final byte in 40h..7Eh.
        size_t j = i + 2;
        while (j < p.size() && static_cast<uint8_t>(p[j]) >= 0x20 &&
               static_cast<uint8_t>(p[j]) < 0x40) {
          ++j;
        }
        if (j == p.size()) {
          if (!flush) break;
          i = j;  // an unfinished sequence at a timeout is dropped
          continue;
        }
        const char final = p[j];
        // An SGR mouse report, "<" before its numbers; M for a press, m a release.
        const bool mouse = i + 2 < j && p[i + 2] == '<';
        int number = 0;
        for (size_t k = i + (mouse ? 3 : 2); k < j && p[k] >= '0' && p[k] <= '9'; ++k) {
          number = number * 10 + (p[k] - '0');
          if (number > 1000) break;
        }
        // xterm's modifiers after the first ';': 1, plus 1 for Shift, 2 Alt, 4 Ctrl.
        int modifiers = 0;
        for (size_t k = i + 2; k < j; ++k) {
          if (p[k] != ';') continue;
          for (++k; k < j && p[k] >= '0' && p[k] <= '9' && modifiers < 1000; ++k) {
            modifiers = modifiers * 10 + (p[k] - '0');
          }
          break;
        }
        if (mouse) {
          if (final == 'M') AddMouseButton(number, input);
        } else if (const int f = FunctionKeyOfSequence(final, number); f != 0) {
          if (f == 2 && modifiers == 2) {
            AddHostKey(HostKey::kShiftF2, std::nullopt, input);
          } else {
            AddFunctionKey(f, input);
          }
        } else if (const uint8_t scan = ScanOfSequence(final, number); scan != 0) {
          keys.push_back({pc::KeyWordForScan(scan)});
        }
        i = j + 1;
        continue;
      }
      if (intro == '\r' || intro == '\n') {
        // Alt+Enter: kept by the front-end (full screen, in a window).
        AddHostKey(HostKey::kAltEnter, std::nullopt, input);
        i += 2;
        continue;
      }
      // ESC followed by anything else: Alt+key on most terminals; take it as Esc, then
      // the key.
      keys.push_back({pc::KeyWordForCharacter('\x1b')});
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F) {
      if (const auto key = KeyOfControl(b)) keys.push_back(*key);
      ++i;
      continue;
    }
    // Text: ASCII, or a UTF-8 character, typed as its CP437 byte when it has one. Broken
    // UTF-8 types nothing, one byte at a time.
    const Utf8Char u = DecodeUtf8(p.substr(i));
    if (u.What == Utf8Char::Status::kTruncated && !flush) break;  // the rest is coming
    if (u.What == Utf8Char::Status::kOk) {
      if (const auto key = KeyForText(u.Character)) keys.push_back(*key);
    }
    i += u.Length;
  }
  pending_.erase(0, i);
}

}  // namespace host
