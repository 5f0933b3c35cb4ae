#pragma once
#include "files/file_path.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ground/version.h"
#include "update/setup_downloader.h"
#include "update/text_fetcher.h"
#include "update/update_constants.h"
#include "update/update_error.h"

namespace kestal {

// A downloaded setup whose digest matched the signed release.
struct PreparedUpdate {
  FilePath setup;
  Version version;
  std::string setup_hash;  // what the signed sums list for it, checked again as it is started

  bool operator==(const PreparedUpdate&) const = default;
};

// The release the site has swapped for an older one since the person said Yes to `offered`.
inline constexpr std::string_view changed_release_message =
    "The download site changed the update while it was being fetched. Try again later.";

// Fetches and verifies the site's current release, then downloads its setup into the update
// folder. The release must be the offered one or newer (one published since the question is
// fine). A download that is refused or does not match the signed hash never takes the setup's
// name and leaves no partial file behind. The watch hears of each step. Blocking: network and disk.
UpdateResult<PreparedUpdate> prepare_update(const UpdateConstants& constants, const Version& offered,
                                            TextFetcher& fetcher, SetupDownloader& downloader,
                                            const UpdateResult<FilePath>& update_folder, UpdateWatch& watch);

// Whether two hexadecimal digests are the same, letter case aside.
bool same_digest(std::string_view a, std::string_view b);

// "The download was damaged or changed on the way, so it wasn't installed. Try again."
std::string damaged_download_message();

// What the setup's exit code means while the app still runs: 0 is a finished update (the app is
// usually closed before), anything else "The setup stopped with code {c}. Try again.".
std::optional<UpdateError> setup_ended(std::uint32_t exit_code);

}  // namespace kestal
