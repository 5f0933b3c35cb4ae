#include "look/theme.h"

#include <gtest/gtest.h>

namespace kestal {
namespace {

// A window's ground and its title bar come from the same registry number, so a dark window
// never sits under a light caption.
TEST(Theme, GroundColourAndTitleBarFollowAppsUseLightTheme) {
  const struct {
    std::optional<std::uint32_t> value;
    Rgba ground;
    bool dark_title_bar;
  } cases[] = {
      {1u, Rgba{255, 255, 255, 255}, false},
      {0u, Rgba{11, 18, 32, 255}, true},
      {std::nullopt, Rgba{11, 18, 32, 255}, true},
      {2u, Rgba{11, 18, 32, 255}, true},
      {0xffffffffu, Rgba{11, 18, 32, 255}, true},
      {0x101u, Rgba{11, 18, 32, 255}, true},
  };
  for (const auto& c : cases) {
    const std::string name = c.value ? std::to_string(*c.value) : "missing";
    const Rgba ground = theme_ground_colour_from(c.value);
    EXPECT_EQ(ground, c.ground) << name;
    EXPECT_EQ(dark_title_bar_over(ground), c.dark_title_bar) << name;
  }
}

}  // namespace
}  // namespace kestal
