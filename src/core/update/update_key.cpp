#include "update/update_key.h"

#include <sodium.h>

#include <algorithm>

#include "text/unicode_white_space.h"
#include "update/canonical_base64.h"
#include "update/sodium_ready.h"

namespace kestal {

std::optional<UpdateKey> parse_update_key(std::string_view text) {
  UpdateKey key{};
  auto bytes = decode_canonical_base64(trim_unicode_white_space(text), key.size());
  if (!bytes || !sodium_ready()) return std::nullopt;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  if (crypto_core_ed25519_is_valid_point(key.data()) != 1) return std::nullopt;
  return key;
}

}  // namespace kestal
