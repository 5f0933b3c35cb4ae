#pragma once
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace kestal {

// Decodes standard Base64 (RFC 4648, "+" and "/", "=" padding) only in its one canonical form:
// padding where it belongs, no stray bits in the last character, nothing else in the text,
// and exactly `size` bytes. Anything else gives nothing.
std::optional<std::vector<unsigned char>> decode_canonical_base64(std::string_view text, std::size_t size);

}  // namespace kestal
