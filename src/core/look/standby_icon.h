#pragma once
#include <cstdint>
#include <vector>

#include "ground/colours.h"

namespace kestal {

// The arch: on a 16-unit grid, x measured from the vertical centre line, y from the top.
Rgba standby_colour_at(float x, float y);

// The drawn stand-by tray image: n x n pixels, rows from the top, RGBA bytes, one sample at
// each pixel centre so that every pixel is exactly one of the icon's colours.
std::vector<std::uint8_t> draw_standby_icon(int n);

// The same arch rendered for the program's icon, with edges smoothed by averaging
// samples x samples points per pixel.
std::vector<std::uint8_t> render_icon_artwork(int n, int samples);

}  // namespace kestal
