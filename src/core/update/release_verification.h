#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "ground/version.h"
#include "update/update_constants.h"
#include "update/update_error.h"

namespace kestal {

// A release proven to come from the maker and to be newer than this app.
struct VerifiedRelease {
  std::string setup_hash;  // 64 lowercase hexadecimal digits the downloaded setup must hash to
  Version version;         // the release to install and to name to the user

  bool operator==(const VerifiedRelease&) const = default;
};

// Checks the chain key → signature → sums (→ version file) from the texts already fetched.
// `version_file` is none when it was not fetched with status 200. Pure: no network, no disk.
UpdateResult<VerifiedRelease> verify_release(const UpdateConstants& constants, std::string_view sums,
                                             std::string_view signature,
                                             const std::optional<std::string>& version_file);

// Messages that preparing an update gives too.
std::string no_update_key_message(std::string_view domain);
inline constexpr std::string_view not_signed_message = "This update isn't signed by Kestal, so it wasn't installed.";

}  // namespace kestal
