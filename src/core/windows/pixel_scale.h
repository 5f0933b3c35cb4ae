#pragma once
#include <cstdint>

namespace kestal {

// A monitor's scale factor from its DPI; a DPI that could not be read (0) counts as 96.
double scale_of_dpi(std::uint32_t dpi);

// Logical pixels to whole physical pixels at a DPI, halves away from zero. Sizes are never
// negative (or NaN) and never so large that adding a window frame could overflow.
std::int32_t physical_size(double logical, std::uint32_t dpi);

}  // namespace kestal
