#pragma once
#include <array>
#include <optional>
#include <string_view>

namespace kestal {

using UpdateKey = std::array<unsigned char, 32>;

// The release signer's Ed25519 public key from its Base64 text (white space around it is
// ignored). Nothing when the text is empty, not canonical Base64 of 32 bytes, or not a usable
// Ed25519 point: a small-order or otherwise invalid key would let anyone forge signatures.
std::optional<UpdateKey> parse_update_key(std::string_view text);

}  // namespace kestal
