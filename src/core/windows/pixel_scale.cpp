#include "windows/pixel_scale.h"

#include <cmath>

namespace kestal {
namespace {

// Far beyond any screen, yet far from the end of the 32-bit range the system adds frames in.
constexpr double largest_size = 1 << 24;

}  // namespace

double scale_of_dpi(std::uint32_t dpi) { return dpi == 0 ? 1.0 : dpi / 96.0; }

std::int32_t physical_size(double logical, std::uint32_t dpi) {
  const double physical = std::round(logical * scale_of_dpi(dpi));
  if (!(physical > 0)) return 0;
  if (physical > largest_size) return static_cast<std::int32_t>(largest_size);
  return static_cast<std::int32_t>(physical);
}

}  // namespace kestal
