#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kestal {

// The lowercase SHA-256 that a sums file (sha256sum's format, either mode) lists for exactly
// this file name. The first line for the name decides: when its hash is not 64 hexadecimal
// digits, the name counts as not listed.
std::optional<std::string> sums_entry(std::string_view sums, std::string_view name);

}  // namespace kestal
