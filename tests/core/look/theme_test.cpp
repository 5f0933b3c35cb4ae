#include "look/theme.h"

#include <gtest/gtest.h>

namespace kestal {
namespace {

TEST(Theme, GroundColourFollowsAppsUseLightTheme) {
  const struct {
    std::optional<std::uint32_t> value;
    Rgba expected;
  } cases[] = {
      {1u, Rgba{255, 255, 255, 255}},
      {0u, Rgba{11, 18, 32, 255}},
      {std::nullopt, Rgba{11, 18, 32, 255}},
      {2u, Rgba{11, 18, 32, 255}},
      {0xffffffffu, Rgba{11, 18, 32, 255}},
      {0x101u, Rgba{11, 18, 32, 255}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(theme_ground_colour_from(c.value), c.expected) << (c.value ? std::to_string(*c.value) : "missing");
  }
}

}  // namespace
}  // namespace kestal
