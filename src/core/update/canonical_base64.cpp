#include "update/canonical_base64.h"

#include <sodium.h>

#include <string>

#include "update/sodium_ready.h"

namespace kestal {

std::optional<std::vector<unsigned char>> decode_canonical_base64(std::string_view text, std::size_t size) {
  if (!sodium_ready() || text.size() != sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL) - 1) {
    return std::nullopt;
  }
  std::vector<unsigned char> bytes(size);
  std::size_t decoded = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &decoded, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      decoded != size || end != text.data() + text.size()) {
    return std::nullopt;
  }
  // Encoding back and comparing rules out every other spelling of the same bytes, whatever
  // the decoder tolerates.
  std::string again(text.size() + 1, '\0');
  sodium_bin2base64(again.data(), again.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  again.pop_back();
  if (again != text) return std::nullopt;
  return bytes;
}

}  // namespace kestal
