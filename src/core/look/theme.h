#pragma once
#include <cstdint>
#include <optional>

#include "ground/colours.h"

namespace kestal {

// The ground colour for web views from the AppsUseLightTheme registry number: light only when
// it reads exactly 1; a missing value, another type or any other number means dark.
Rgba theme_ground_colour_from(std::optional<std::uint32_t> apps_use_light_theme);

}  // namespace kestal
