#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace kestal {

// A number from 0 to 65535 written as an optional single "+" and one or more digits 0-9,
// with nothing else around it; none for any other text.
std::optional<std::uint16_t> parse_u16_decimal(std::string_view text);

}  // namespace kestal
