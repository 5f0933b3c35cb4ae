#pragma once
#include "files/file_path.h"
#include <variant>

#include "ground/version.h"
#include "update/text_fetcher.h"
#include "update/update_constants.h"
#include "update/update_error.h"
#include "update/wall_clock.h"

namespace kestal {

struct NoUpdate {
  bool operator==(const NoUpdate&) const = default;
};

struct UpdateOffer {
  Version version;

  bool operator==(const UpdateOffer&) const = default;
};

using UpdateCheckResult = std::variant<NoUpdate, UpdateOffer, UpdateError>;

// Asks the download site for its current version and offers it when it is newer than this app
// and the user has not put it off with "Not now" in the last 72 hours. Clears the update folder
// (all but the "Not now" record) first; an update folder that could not be found is the check's
// error. Blocking: uses the network and the disk.
UpdateCheckResult check_for_update(const UpdateConstants& constants, TextFetcher& fetcher,
                                   const UpdateResult<FilePath>& update_folder, const WallClock& clock);

}  // namespace kestal
