#include "update/release_verification.h"

#include <sodium.h>

#include "update/download_site.h"
#include "update/sha256_hex.h"
#include "update/signature_file.h"
#include "update/sodium_ready.h"
#include "update/sums_file.h"
#include "update/update_key.h"

namespace kestal {
namespace {

UpdateError not_signed() { return UpdateError{std::string(not_signed_message)}; }

bool signature_holds(const UpdateKey& key, const SignatureFile& file, std::string_view message) {
  // libsodium's verification is pure Ed25519 and refuses an S at or above the group order.
  return sodium_ready() &&
         crypto_sign_verify_detached(file.signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.data()) == 0;
}

}  // namespace

std::string no_update_key_message(std::string_view domain) {
  return "This copy of Kestal can't check updates itself. Download Kestal from " + std::string(domain) + ".";
}

UpdateResult<VerifiedRelease> verify_release(const UpdateConstants& constants, std::string_view sums,
                                             std::string_view signature,
                                             const std::optional<std::string>& version_file) {
  const auto key = parse_update_key(constants.update_key);
  if (!key) return UpdateError{no_update_key_message(constants.domain)};

  const auto signed_file = parse_signature_file(signature);
  if (!signed_file) return not_signed();
  if (!signature_holds(*key, *signed_file, signed_message(constants.sums_tag, signed_file->version_field, sums))) {
    return not_signed();
  }

  const auto own = parse_version(constants.app_version);
  if (!own) return UpdateError{"This copy of Kestal has no version to compare."};
  if (is_newer(*own, signed_file->version)) {
    return UpdateError{"The download site offers " + version_text(signed_file->version) + ", older than this Kestal (" +
                       version_text(*own) + "). Nothing was installed."};
  }

  Version release = signed_file->version;
  if (const auto listed = sums_entry(sums, version_file_name)) {
    if (!version_file) return UpdateError{"The download site is missing part of the update. Try again later."};
    if (sha256_hex(*version_file) != *listed) return not_signed();
    const auto named = version_from_file(*version_file);
    if (!named) return not_signed();
    release = *named;
  }
  if (!is_newer(release, *own)) return UpdateError{"You have the newest Kestal (" + version_text(*own) + ")."};

  auto setup_hash = sums_entry(sums, setup_name);
  if (!setup_hash) return UpdateError{"The download site has no Windows setup in this release."};
  return VerifiedRelease{std::move(*setup_hash), std::move(release)};
}

}  // namespace kestal
