// The line speed as the user gives it and steps it: the value both programs take for
// --baud, and the steps of the live front-ends' slower and faster keys.
#include "host/line_speed.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/line_transfer.h"

namespace host {
namespace {

TEST(LineSpeed, ParseBaudTakesWholeNumbersFromOneToTheFastestLine) {
  const struct {
    const char* text;
    uint32_t baud;  // 0: refused
  } cases[] = {
      {"300", 300},      {"115200", 115200}, {"1", 1},      {"100000000", pc::kMaxLineSpeed},
      {"009600", 9600},  {"0", 0},           {"-1", 0},     {"100000001", 0},
      {"4294967296", 0}, {"9600 ", 0},       {"0x2580", 0}, {"", 0},
  };
  for (const auto& c : cases) {
    uint32_t baud = 12345;
    std::string error;
    EXPECT_EQ(ParseBaud(c.text, baud, &error), c.baud != 0) << c.text;
    if (c.baud != 0) {
      EXPECT_EQ(baud, c.baud) << c.text;
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(baud, 12345u) << c.text << ": a refused value leaves the speed alone";
      EXPECT_EQ(error,
                std::string("--baud wants a whole number from 1 to 100000000, not ") + c.text);
    }
  }
  uint32_t baud = 0;
  EXPECT_FALSE(ParseBaud("x", baud, nullptr)) << "no place for the message";
}

TEST(LineSpeed, KeysStepThroughTheModemsSpeedsAndOff) {
  const struct {
    uint32_t from, slower, faster;
  } cases[] = {
      {0, 115200, 0},     {115200, 57600, 0},  {57600, 33600, 115200},
      {2400, 1200, 9600}, {300, 300, 1200},    {110, 110, 300},
      {5000, 2400, 9600}, {200000, 115200, 0}, {pc::kMaxLineSpeed, 115200, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SlowerLineSpeed(c.from), c.slower) << c.from;
    EXPECT_EQ(FasterLineSpeed(c.from), c.faster) << c.from;
  }
  // From off, slower all the way down and faster all the way back: every step, twice.
  std::vector<uint32_t> visited;
  for (uint32_t baud = 0; visited.size() < 30;) {
    baud = visited.size() < 10 ? SlowerLineSpeed(baud) : FasterLineSpeed(baud);
    visited.push_back(baud);
    if (baud == 0) break;
  }
  EXPECT_EQ(visited, (std::vector<uint32_t>{115200, 57600, 33600, 28800, 19200,  14400, 9600,
                                            2400,   1200,  300,   1200,  2400,   9600,  14400,
                                            19200,  28800, 33600, 57600, 115200, 0}));
  EXPECT_EQ(LineSpeedText(9600), "9600 baud");
  EXPECT_EQ(LineSpeedText(0), "");
}

}  // namespace
}  // namespace host
