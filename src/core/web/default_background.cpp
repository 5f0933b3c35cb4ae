/*
 * Writes a colour as upper-case hexadecimal digits, two for each part.
 */
#include "web/default_background.h"

namespace kestal {

std::string default_background_value(Rgba colour) {
  constexpr char digits[] = "0123456789ABCDEF";
  std::string value;
  // Alpha goes first: alpha 255, red 11, green 18 and blue 32 give "FF0B1220".
  for (const std::uint8_t part : {colour.a, colour.r, colour.g, colour.b}) {
    value += digits[part >> 4];
    value += digits[part & 0xf];
  }
  return value;
}

}  // namespace kestal
