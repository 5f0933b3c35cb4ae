#include "update/signature_file.h"

#include <algorithm>

#include "text/unicode_white_space.h"
#include "update/canonical_base64.h"

namespace kestal {

std::optional<SignatureFile> parse_signature_file(std::string_view text) {
  text = trim_unicode_white_space(text);
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  SignatureFile file;
  file.version_field = std::string(text.substr(0, space));
  auto version = parse_version(file.version_field);
  if (!version) return std::nullopt;
  file.version = std::move(*version);
  auto signature = decode_canonical_base64(trim_unicode_white_space(text.substr(space + 1)), file.signature.size());
  if (!signature) return std::nullopt;
  std::copy(signature->begin(), signature->end(), file.signature.begin());
  return file;
}

std::string signed_message(std::string_view sums_tag, std::string_view version_field, std::string_view sums) {
  std::string message;
  message.reserve(sums_tag.size() + version_field.size() + 1 + sums.size());
  message.append(sums_tag).append(version_field).append("\n").append(sums);
  return message;
}

}  // namespace kestal
