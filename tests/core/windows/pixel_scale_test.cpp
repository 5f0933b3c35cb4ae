/*
 * Checks the conversion from DPI to a scale and from logical sizes to whole physical pixels,
 * including input that is no usable size.
 */
#include "windows/pixel_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace kestal {
namespace {

TEST(ScaleOfDpi, DividesBy96AndTakesAnUnreadDpiAs96) {
  EXPECT_DOUBLE_EQ(scale_of_dpi(96), 1.0);
  EXPECT_DOUBLE_EQ(scale_of_dpi(144), 1.5);
  EXPECT_DOUBLE_EQ(scale_of_dpi(192), 2.0);
  EXPECT_DOUBLE_EQ(scale_of_dpi(120), 1.25);
  EXPECT_DOUBLE_EQ(scale_of_dpi(0), 1.0);
}

struct SizeCase {
  double logical;
  std::uint32_t dpi;
  std::int32_t physical;
};

// The size is multiplied by dpi / 96 and then rounded: 820 at 120 dpi is 820 * 1.25 = 1025. NaN
// and negative sizes become 0, and large ones stop at 1 << 24.
TEST(PhysicalSize, RoundsHalvesAwayFromZeroAndStaysInRange) {
  const SizeCase cases[] = {
      {1200, 96, 1200},
      {1200, 144, 1800},
      {820, 120, 1025},
      {401, 120, 501},    // 501.25
      {401.2, 120, 502},  // 501.5 rounds up
      {400.5, 96, 401},
      {333, 0, 333},
      {0, 144, 0},
      {-20, 96, 0},
      {std::numeric_limits<double>::quiet_NaN(), 96, 0},
      {std::numeric_limits<double>::infinity(), 96, 1 << 24},
      {1e300, 192, 1 << 24},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(physical_size(c.logical, c.dpi), c.physical) << c.logical << " at " << c.dpi;
  }
}

}  // namespace
}  // namespace kestal
