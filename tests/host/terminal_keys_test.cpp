// Terminal key sequences to BIOS key words and the front-end's own keys.
#include "term/terminal_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pc/keyboard.h"

namespace host {
namespace {

using Action = FrontendAction;

TerminalInput DecodeInput(const std::string& bytes) {
  TerminalKeyDecoder decoder;
  TerminalInput input;
  decoder.Feed(bytes.data(), bytes.size(), input);
  decoder.Timeout(input);
  return input;
}

std::vector<uint16_t> Decode(const std::string& bytes) {
  std::vector<uint16_t> words;
  for (const KeyEvent& k : DecodeInput(bytes).Keys) words.push_back(k.CtrlBreak ? 0xFFFF : k.Word);
  return words;
}

TEST(TerminalKeys, SequencesAndCharacters) {
  const struct {
    std::string bytes;
    std::vector<uint16_t> words;
  } cases[] = {
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {0x4800, 0x5000, 0x4D00, 0x4B00}},
      {"\x1bOA\x1bOH\x1bOF", {0x4800, 0x4700, 0x4F00}},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {0x4700, 0x4F00, 0x4700, 0x4F00, 0x4700, 0x4F00}},
      {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {0x4900, 0x5100, 0x5200, 0x5300}},
      {"\x1b[1;5A", {0x4800}},  // modifiers are ignored
      {"\r\n", {0x1C0D, 0x1C0D}},
      {"\x7f\x08\t ", {0x0E08, 0x0E08, 0x0F09, 0x3920}},
      {"aZ1", {0x1E61, 0x2C5A, 0x0231}},
      {"\x03", {0xFFFF}},  // Ctrl-C is Ctrl-Break
      {"\x1b", {0x011B}},  // a lone ESC, after the wait
      {"\x1b\x1b[A", {0x011B, 0x4800}},
      {"\xe2\x96\x91", {0x00B0}},                  // U+2591 light shade is CP437 B0h
      {"\xe2\x82\xac", {}},                        // the euro sign has no CP437 byte
      {"\xe2\x96\xb6\xce\xb2", {0x0010, 0x00E1}},  // ▶ and β: other names of 10h and E1h
      {"\xc2\xa5", {0x009D}},                      // ¥ is 9Dh, not 7Ch
      {"\xc3\x41", {0x1E41}},                      // a broken character does not eat the next (A)
      {"\xc0\xa1\xed\xa0\x80", {}},                // overlong '!', a surrogate
      {"\x80\xbf\x61", {0x1E61}},                  // stray continuation bytes, then a
      {"\xe2\x96", {}},                            // cut short, at the wait
      {"\x1b[99~\x1b[Z", {}},                      // sequences that name no key type nothing
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.words) << c.bytes;
}

// F2-F12, Shift+F2 and Alt+Enter are the front-end's, in every form terminals send them,
// and type nothing; F1 is the program's. Another modifier on F2 leaves it F2.
TEST(TerminalKeys, FrontEndKeysAreTakenBeforeTheProgram) {
  const struct {
    std::string bytes;
    std::vector<Action> actions;
    std::vector<uint16_t> words;
  } cases[] = {
      {"\x1bOP\x1b[11~\x1b[[A\x1b[1;2P", {}, {0x3B00, 0x3B00, 0x3B00, 0x3B00}},
      {"\x1bOQ\x1bOR\x1bOS\x1b[15~",
       {Action::kScreenshot, Action::kIceColours, Action::kLetterWidth, Action::kAspect}},
      {"\x1b[12~\x1b[13~\x1b[14~\x1b[[B\x1b[[E",
       {Action::kScreenshot, Action::kIceColours, Action::kLetterWidth, Action::kScreenshot,
        Action::kAspect}},
      {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~",
       {Action::kLineSpeedSlower, Action::kLineSpeedFaster, Action::kLineSpeedOff,
        Action::kFinishPicture}},
      {"\x1b[21~\x1b[23~\x1b[24~\x1b[24;5~",
       {Action::kMute, Action::kVolumeDown, Action::kVolumeUp, Action::kVolumeUp}},
      {"\x1b\r\x1b\n", {Action::kFullScreen, Action::kFullScreen}},
      {"\x1b[1;2Q\x1b[12;2~\x1b[1;5Q\x1b[12;6~",
       {Action::kRecord, Action::kRecord, Action::kScreenshot, Action::kScreenshot}},
      {"a\x1b[21~b", {Action::kMute}, {0x1E61, 0x3062}},
  };
  for (const auto& c : cases) {
    const TerminalInput input = DecodeInput(c.bytes);
    EXPECT_EQ(input.Actions, c.actions) << c.bytes;
    EXPECT_EQ(Decode(c.bytes), c.words) << c.bytes;
  }
}

// The wheel in SGR reports (and X10 ones, from terminals without SGR) is Up and Down,
// one press a notch, whatever modifier is held; buttons, releases, motion and the
// horizontal wheel type nothing.
TEST(TerminalKeys, WheelReportsArePresses) {
  const struct {
    std::string bytes;
    std::vector<uint16_t> words;
  } cases[] = {
      {"\x1b[<64;10;5M\x1b[<65;10;5M\x1b[<65;1;1M", {0x4800, 0x5000, 0x5000}},
      {"\x1b[<68;3;3M\x1b[<81;3;3M", {0x4800, 0x5000}},  // Shift, Ctrl
      {"\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<2;1;1M\x1b[<32;4;4M\x1b[<66;1;1M\x1b[<64;1;1m", {}},
      {"\x1b[M`!!\x1b[Ma!!\x1b[M !!", {0x4800, 0x5000}},  // X10: 96 and 97 are 64 and 65
      {"\x1b[<65;200;300Mx", {0x5000, 0x2D78}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.words) << c.bytes;
}

// 10,000 notches in one read are bounded work; the BIOS buffer then takes 15 of them,
// as it would of auto-repeat.
TEST(TerminalKeys, AFloodOfWheelReportsFillsTheBufferAndNoMore) {
  std::string flood;
  for (int i = 0; i < 10'000; ++i) flood += "\x1b[<65;1;1M";
  TerminalKeyDecoder decoder;
  TerminalInput input;
  for (size_t at = 0; at < flood.size(); at += 256) {
    decoder.Feed(flood.data() + at, std::min<size_t>(256, flood.size() - at), input);
  }
  EXPECT_EQ(input.Keys.size(), 10'000u);
  pc::Keyboard keyboard;
  PressKeys(input.Keys, keyboard);
  EXPECT_EQ(keyboard.Count(), pc::Keyboard::kCapacity);
}

TEST(TerminalKeys, UnfinishedSequencesWaitForTheirRest) {
  TerminalKeyDecoder decoder;
  TerminalInput input;
  decoder.Feed("\x1b[", 2, input);
  EXPECT_TRUE(input.Keys.empty());
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed("6~", 2, input);
  ASSERT_EQ(input.Keys.size(), 1u);
  EXPECT_EQ(input.Keys[0].Word, 0x5100);
  // A wheel report split between reads.
  decoder.Feed("\x1b[<6", 4, input);
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed("4;1;1M", 6, input);
  ASSERT_EQ(input.Keys.size(), 2u);
  EXPECT_EQ(input.Keys[1].Word, 0x4800);
  EXPECT_FALSE(decoder.Pending());
}

TEST(TerminalKeys, CharactersSplitBetweenReadsWaitForTheirRest) {
  TerminalKeyDecoder decoder;
  TerminalInput input;
  decoder.Feed("a\xe2\x96", 3, input);
  ASSERT_EQ(input.Keys.size(), 1u);
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed("\x91", 1, input);
  ASSERT_EQ(input.Keys.size(), 2u);
  EXPECT_EQ(input.Keys[1].Word, 0x00B0);
  EXPECT_FALSE(decoder.Pending());
}

}  // namespace
}  // namespace host
