/*
 * An empty optional compares unequal to 1, so a missing setting takes the same path to the dark
 * ground as a 0.
 */
#include "look/theme.h"

namespace kestal {

Rgba theme_ground_colour_from(std::optional<std::uint32_t> apps_use_light_theme) {
  return apps_use_light_theme == 1u ? colour::light_ground : colour::dark_ground;
}

bool dark_title_bar_over(Rgba ground) { return ground == colour::dark_ground; }

}  // namespace kestal
