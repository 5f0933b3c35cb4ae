#pragma once
#include "files/file_path.h"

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

}  // namespace kestal
