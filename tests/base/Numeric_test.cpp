/*
 * Checks that Round sends halves to the even neighbour, while Trunc and Div cut toward zero.
 */
#include "Numeric.h"

#include <gtest/gtest.h>

namespace {

TEST(Numeric, RoundHalvesGoToTheEvenNeighbour) {
  const struct {
    double In;
    int64_t Out;
  } cases[] = {{0.5, 0},   {1.5, 2},    {2.5, 2},    {-0.5, 0},     {-1.5, -2},
               {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {-2.5001, -3}, {1e15 + 0.5, 1000000000000000}};
  // 1e15 + 0.5 is exact below 2^53, so it is a true tie and goes to the even 1e15.
  for (const auto& c : cases) EXPECT_EQ(Round(c.In), c.Out) << c.In;
  // The mixer clock: Round(9999999 / (11025 / 200)) and Round(9999999 / (44100 / 1024)).
  EXPECT_EQ(Round(9999999.0 / (11025.0 / 200.0)), 181406);
  EXPECT_EQ(Round(9999999.0 / (44100.0 / 1024.0)), 232200);
}

TEST(Numeric, TruncAndDivGoTowardZero) {
  EXPECT_EQ(Trunc(2.9), 2);
  EXPECT_EQ(Trunc(-2.9), -2);
  EXPECT_EQ(Div(7, 2), 3);
  EXPECT_EQ(Div(-7, 2), -3);
  // 2000000000 / 11025 is about 181405.9, so truncation gives one less than Round did above.
  EXPECT_EQ(Div<int64_t>(200 * 10000000LL, 11025), 181405);
}

}  // namespace
