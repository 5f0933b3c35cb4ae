#include "look/standby_icon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "look/icon_file.h"

namespace kestal {
namespace {

Rgba pixel(const std::vector<std::uint8_t>& rgba, int n, int row, int col) {
  const auto* p = &rgba[static_cast<std::size_t>(row * n + col) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(StandbyIcon, SixteenPixels) {
  const auto img = draw_standby_icon(16);
  ASSERT_EQ(img.size(), 16u * 16u * 4u);
  EXPECT_EQ(pixel(img, 16, 0, 0), colour::dark_ground);
  EXPECT_EQ(pixel(img, 16, 6, 7), colour::icon_amber);
  for (int row : {14, 15}) {
    for (int col = 0; col < 16; ++col) EXPECT_EQ(pixel(img, 16, row, col), colour::dark_ground) << row << "," << col;
  }
  // The ring between radius 3 and 5: straight above the centre, 4 units up, is light;
  // 2.5 units up (inside radius 3) is the dark gap.
  EXPECT_EQ(pixel(img, 16, 2, 7), colour::icon_light);   // y 2.5, x -0.5: d about 4.53
  EXPECT_EQ(pixel(img, 16, 4, 7), colour::dark_ground);  // y 4.5, x -0.5: d about 2.55
  // The bands: 3 to 5 units from the centre line, below y = 7.
  EXPECT_EQ(pixel(img, 16, 10, 3), colour::icon_light);   // x -4.5
  EXPECT_EQ(pixel(img, 16, 10, 5), colour::dark_ground);  // x -2.5
  EXPECT_EQ(pixel(img, 16, 10, 8), colour::icon_amber);   // x 0.5
  EXPECT_EQ(pixel(img, 16, 10, 12), colour::icon_light);  // x 4.5
  EXPECT_EQ(pixel(img, 16, 10, 13), colour::dark_ground); // x 5.5
}

TEST(StandbyIcon, TwentyFourPixelsIsTheSameShapeScaled) {
  const int n = 24;
  const auto img = draw_standby_icon(n);
  ASSERT_EQ(img.size(), static_cast<std::size_t>(n * n * 4));
  EXPECT_EQ(pixel(img, n, 0, 0), colour::dark_ground);
  // Rows 21 to 23 have centres at 14.33 units and below.
  for (int row = 21; row < n; ++row) {
    for (int col = 0; col < n; ++col) EXPECT_EQ(pixel(img, n, row, col), colour::dark_ground);
  }
  EXPECT_EQ(pixel(img, n, 20, 11), colour::icon_amber);  // y 13.67, x -0.33: the bar's last row
  EXPECT_EQ(pixel(img, n, 10, 11), colour::icon_amber);  // near the dot's centre
  EXPECT_EQ(pixel(img, n, 3, 11), colour::icon_light);   // y 2.33: on the ring
  EXPECT_EQ(pixel(img, n, 15, 5), colour::icon_light);   // x -4.33: on the left band
  // Every pixel is one of the three colours, and the image is mirror-symmetric.
  for (int row = 0; row < n; ++row) {
    for (int col = 0; col < n; ++col) {
      const Rgba c = pixel(img, n, row, col);
      EXPECT_TRUE(c == colour::dark_ground || c == colour::icon_light || c == colour::icon_amber);
      EXPECT_EQ(c, pixel(img, n, row, n - 1 - col)) << row << "," << col;
    }
  }
}

// The image rule computed the way it is written: the pixel centre times 16, then divided by n,
// each step rounded to single precision (here from the exact quotient, taken through double).
Rgba reference_colour(int n, int row, int col) {
  const float y = static_cast<float>((2.0 * row + 1.0) * 8.0 / n);
  const float x = static_cast<float>((2.0 * col + 1.0) * 8.0 / n) - 8.0f;
  if (y >= 14.0f) return colour::dark_ground;
  const float dy = y - 7.0f;
  const float d = y < 7.0f ? std::sqrt(x * x + dy * dy) : std::fabs(x);
  if (d <= 2.0f) return colour::icon_amber;
  if (d > 5.0f || d <= 3.0f) return colour::dark_ground;
  return colour::icon_light;
}

TEST(StandbyIcon, EveryPixelFollowsTheRuleAtEverySize) {
  // The icon group's sizes, and 40 and 56 (small icons at 250 % and 350 %), where dividing 16 by
  // n first would colour pixels differently.
  for (const int n : {16, 20, 24, 32, 40, 48, 56, 64, 128, 256}) {
    const auto img = draw_standby_icon(n);
    ASSERT_EQ(img.size(), static_cast<std::size_t>(n * n * 4)) << n;
    int wrong = 0;
    for (int row = 0; row < n; ++row) {
      for (int col = 0; col < n; ++col) {
        if (pixel(img, n, row, col) != reference_colour(n, row, col)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "pixels off the rule at " << n;
  }
  // At 40 pixels the centre of row 11, column 15 is 3 units from the ring's centre in exact
  // arithmetic; rounded in the rule's order it lies just outside the gap, on the light ring.
  EXPECT_EQ(pixel(draw_standby_icon(40), 40, 11, 15), colour::icon_light);
}

TEST(StandbyIcon, NoPixelsForNoSize) { EXPECT_TRUE(draw_standby_icon(0).empty()); }

TEST(IconArtwork, SmoothedEdgesStayBetweenTheInks) {
  const int n = 32;
  const auto art = render_icon_artwork(n, 8);
  ASSERT_EQ(art.size(), static_cast<std::size_t>(n * n * 4));
  int blended = 0;
  for (std::size_t k = 0; k < art.size(); k += 4) {
    EXPECT_EQ(art[k + 3], 255) << "the icon is opaque";
    EXPECT_GE(art[k], colour::dark_ground.r);
    EXPECT_LE(art[k], 255);
    const Rgba c{art[k], art[k + 1], art[k + 2], art[k + 3]};
    if (c != colour::dark_ground && c != colour::icon_light && c != colour::icon_amber) ++blended;
  }
  EXPECT_GT(blended, 0) << "edges are smoothed";
  EXPECT_EQ(pixel(art, n, 0, 0), colour::dark_ground);
  EXPECT_EQ(pixel(art, n, n - 1, n / 2), colour::dark_ground);
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

TEST(IconFile, DirectoryBitmapsAndThePngAreWellFormed) {
  const std::vector<IconImage> images{{16, draw_standby_icon(16)}, {256, draw_standby_icon(256)}};
  const auto ico = ico_file(images);
  ASSERT_GE(ico.size(), 6u + 32u);
  EXPECT_EQ(ico[2], 1);  // icon, not cursor
  EXPECT_EQ(ico[4], 2);
  // First entry: 16 pixels; second: 256 written as 0.
  EXPECT_EQ(ico[6], 16);
  EXPECT_EQ(ico[6 + 16], 0);
  EXPECT_EQ(ico[6 + 6], 32);  // bits per pixel
  const std::uint32_t size16 = le32(ico, 6 + 8), offset16 = le32(ico, 6 + 12);
  EXPECT_EQ(offset16, 6u + 32u);
  EXPECT_EQ(size16, 40u + 16u * 16u * 4u + 4u * 16u);
  EXPECT_EQ(le32(ico, 6 + 16 + 12), offset16 + size16);
  // The 256-pixel image is stored as a PNG, and the file ends with it.
  const std::uint32_t size256 = le32(ico, 6 + 16 + 8);
  EXPECT_EQ(ico.size(), offset16 + size16 + size256);
  const std::vector<std::uint8_t> png_signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_TRUE(std::equal(png_signature.begin(), png_signature.end(), ico.begin() + offset16 + size16));
  EXPECT_LT(size256, 256u * 256u) << "a quarter of the bitmap at most";
  // Bitmap header: height counts colour and mask; first stored row is the bottom row (dark ground).
  EXPECT_EQ(le32(ico, offset16 + 8), 32u);
  const std::size_t first = offset16 + 40;
  EXPECT_EQ(ico[first + 0], colour::dark_ground.b);
  EXPECT_EQ(ico[first + 2], colour::dark_ground.r);
  // The amber pixel at row 6, column 7 sits in stored row 9.
  const std::size_t amber = first + (9 * 16 + 7) * 4;
  EXPECT_EQ(ico[amber + 0], colour::icon_amber.b);
  EXPECT_EQ(ico[amber + 1], colour::icon_amber.g);
  EXPECT_EQ(ico[amber + 2], colour::icon_amber.r);
  EXPECT_EQ(ico[amber + 3], 255);
}

}  // namespace
}  // namespace kestal
