#include "browser/gtk/rounded_mask.h"

#include <gtest/gtest.h>

namespace pembrel::browser::gtk {
namespace {

// Whether the pixel (x, y) is in one of the bands, and that no two bands overlap.
int coverage(const std::vector<ChromePixels>& bands, int x, int y) {
  int count = 0;
  for (const ChromePixels& band : bands) {
    count += band.left <= x && x < band.right && band.top <= y && y < band.bottom;
  }
  return count;
}

TEST(RoundedMaskBands, SquareCornersAreTheRectangleItself) {
  const ChromeMask mask{{10, 20, 50, 60}, 0};
  EXPECT_EQ(roundedMaskBands(mask), (std::vector<ChromePixels>{{10, 20, 50, 60}}));
}

TEST(RoundedMaskBands, EmptyRectangleHasNoBands) {
  EXPECT_TRUE(roundedMaskBands({{10, 20, 10, 60}, 8}).empty());
}

TEST(RoundedMaskBands, CornersAreCutRoundAndTheMiddleIsWhole) {
  // The persistent pop-up of a window at scale 1.25: 250 x 126 pixels, diameter 23.
  const ChromeMask mask{{750, -13, 1000, 113}, 23};
  const std::vector<ChromePixels> bands = roundedMaskBands(mask);
  for (int y = -13; y < 113; ++y) {
    for (int x = 740; x < 1010; ++x) {
      ASSERT_LE(coverage(bands, x, y), 1) << x << "," << y;
    }
  }
  // The corner pixels lie outside the circle; the edge midpoints and centre are inside.
  EXPECT_EQ(coverage(bands, 750, -13), 0);
  EXPECT_EQ(coverage(bands, 999, -13), 0);
  EXPECT_EQ(coverage(bands, 750, 112), 0);
  EXPECT_EQ(coverage(bands, 999, 112), 0);
  EXPECT_EQ(coverage(bands, 875, -13), 1);
  EXPECT_EQ(coverage(bands, 750, 50), 1);
  EXPECT_EQ(coverage(bands, 999, 50), 1);
  EXPECT_EQ(coverage(bands, 875, 112), 1);
  // Just inside the rounding: 11.5 pixels from the corner along the diagonal's circle.
  EXPECT_EQ(coverage(bands, 753, -10), 1);
  EXPECT_EQ(coverage(bands, 751, -12), 0);
  // Nothing outside the rectangle.
  EXPECT_EQ(coverage(bands, 749, 50), 0);
  EXPECT_EQ(coverage(bands, 1000, 50), 0);
}

TEST(RoundedMaskBands, DiameterLargerThanTheRectangleMakesAPill) {
  const std::vector<ChromePixels> bands = roundedMaskBands({{0, 0, 40, 10}, 100});
  EXPECT_EQ(coverage(bands, 0, 0), 0);
  EXPECT_EQ(coverage(bands, 0, 5), 1);
  EXPECT_EQ(coverage(bands, 20, 0), 1);
  EXPECT_EQ(coverage(bands, 39, 9), 0);
}

}  // namespace
}  // namespace pembrel::browser::gtk
