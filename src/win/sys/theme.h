#pragma once
#include "ground/colours.h"

namespace kestal::win {

// White when apps use the light theme, else the dark ground; read afresh on every call.
Rgba theme_ground_colour();

}  // namespace kestal::win
