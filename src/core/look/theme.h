#pragma once
#include <cstdint>
#include <optional>

#include "ground/colours.h"

namespace kestal {

// The ground colour for web views from the AppsUseLightTheme registry number: light only when
// it reads exactly 1; a missing value, another type or any other number means dark.
Rgba theme_ground_colour_from(std::optional<std::uint32_t> apps_use_light_theme);

// Whether a window over this ground asks the system for a dark title bar. Only the dark ground
// does: Windows draws a light caption unless asked, and a light window keeps it.
bool dark_title_bar_over(Rgba ground);

}  // namespace kestal
