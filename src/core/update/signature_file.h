#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "ground/version.h"

namespace kestal {

// SHA256SUMS.sig: one line, "{version} {signature}", the signature in Base64.
struct SignatureFile {
  std::string version_field;  // exactly as written, since the signer signed it that way
  Version version;
  std::array<unsigned char, 64> signature{};
};

// Nothing when the text is not one such line.
std::optional<SignatureFile> parse_signature_file(std::string_view text);

// The bytes the release signer signs: "{tag}{version field}\n" and then the sums file as fetched.
std::string signed_message(std::string_view sums_tag, std::string_view version_field, std::string_view sums);

}  // namespace kestal
