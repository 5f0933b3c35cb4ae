/*
 * Draws the arch icon at a requested pixel size by mapping pixels onto a 16-unit grid and asking
 * standby_colour_at for the colour there. draw_standby_icon takes one sample per pixel and keeps
 * the colours exact, while render_icon_artwork averages a grid of samples to smooth the edges.
 * Both return an empty vector when the size is below 1.
 */
#include "look/standby_icon.h"

#include <cmath>
#include <cstddef>

namespace kestal {

Rgba standby_colour_at(float x, float y) {
  if (y >= 14.0f) return colour::dark_ground;
  // Above y = 7 the distance is to the point (0, 7), which bends the bands into half circles;
  // below, it is to the centre line, which gives straight legs. Up to 2 is amber, 2 to 3 a gap,
  // and 3 to 5 light.
  const float d = y < 7.0f ? std::sqrt(x * x + (y - 7.0f) * (y - 7.0f)) : std::fabs(x);
  if (d <= 2.0f) return colour::icon_amber;
  if (d > 5.0f) return colour::dark_ground;
  if (d <= 3.0f) return colour::dark_ground;
  return colour::icon_light;
}

std::vector<std::uint8_t> draw_standby_icon(int n) {
  std::vector<std::uint8_t> pixels;
  if (n < 1) return pixels;
  pixels.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * 4);
  const float size = static_cast<float>(n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      // Multiplied before dividing: dividing 16 by n first rounds differently at some sizes.
      const float y = (static_cast<float>(i) + 0.5f) * 16.0f / size;
      // Adding 0.5 samples the pixel centre: for n = 16 the first column lands at -7.5 and the
      // last at 7.5.
      const float x = (static_cast<float>(j) + 0.5f) * 16.0f / size - 8.0f;
      const Rgba c = standby_colour_at(x, y);
      pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
    }
  }
  return pixels;
}

std::vector<std::uint8_t> render_icon_artwork(int n, int samples) {
  std::vector<std::uint8_t> pixels;
  if (n < 1 || samples < 1) return pixels;
  pixels.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * 4);
  const float units = 16.0f / static_cast<float>(n);
  const float step = 1.0f / static_cast<float>(samples);
  const int count = samples * samples;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      int r = 0, g = 0, b = 0;
      for (int si = 0; si < samples; ++si) {
        for (int sj = 0; sj < samples; ++sj) {
          const float y = (static_cast<float>(i) + (static_cast<float>(si) + 0.5f) * step) * units;
          const float x = (static_cast<float>(j) + (static_cast<float>(sj) + 0.5f) * step) * units - 8.0f;
          const Rgba c = standby_colour_at(x, y);
          r += c.r;
          g += c.g;
          b += c.b;
        }
      }
      // Adding half the count rounds to the nearest value instead of down: with 4 samples, a sum
      // of 10 gives 12 / 4 = 3. Alpha is fixed at 255.
      pixels.insert(pixels.end(), {static_cast<std::uint8_t>((r + count / 2) / count),
                                   static_cast<std::uint8_t>((g + count / 2) / count),
                                   static_cast<std::uint8_t>((b + count / 2) / count), 255});
    }
  }
  return pixels;
}

}  // namespace kestal
