#include "pc/clock.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

TEST(Clock, FrameStartAndFrameAtAgree) {
  EXPECT_EQ(FrameStart(0), 0);
  EXPECT_EQ(FrameStart(70086), 1000 * kNsPerSecond);
  for (int64_t n : {int64_t{0}, int64_t{1}, int64_t{69}, int64_t{70}, int64_t{12345678}}) {
    EXPECT_EQ(FrameAt(FrameStart(n)), n);
    if (n > 0) {
      EXPECT_EQ(FrameAt(FrameStart(n) - 1), n - 1);
    }
  }
}

}  // namespace
}  // namespace pc
