#pragma once
#include <cstdint>

namespace kestal {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

namespace colour {
inline constexpr Rgba dark_ground{11, 18, 32, 255};
inline constexpr Rgba light_ground{255, 255, 255, 255};
inline constexpr Rgba icon_light{238, 242, 248, 255};
inline constexpr Rgba icon_amber{255, 194, 75, 255};
}  // namespace colour

}  // namespace kestal
