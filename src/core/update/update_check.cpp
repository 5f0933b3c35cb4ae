#include "update/update_check.h"

#include <string>

#include "update/download_site.h"
#include "update/not_now_record.h"
#include "update/update_folder.h"

namespace kestal {

UpdateCheckResult check_for_update(const UpdateConstants& constants, TextFetcher& fetcher,
                                   const UpdateResult<FilePath>& update_folder, const WallClock& clock) {
  if (const auto* error = std::get_if<UpdateError>(&update_folder)) return *error;
  const FilePath& folder = std::get<FilePath>(update_folder);
  clear_update_folder(folder);

  auto reply = fetcher.fetch_text(latest_file_url(constants.site, version_file_name));
  if (auto* error = std::get_if<UpdateError>(&reply)) return *error;
  std::string_view name = version_file_name;
  // Releases without a Windows version file are described by the site-wide one; any other
  // failure of the Windows file is the site's fault and must not be papered over.
  if (std::get<FetchedText>(reply).status == 404) {
    reply = fetcher.fetch_text(neutral_version_file_url(constants.site));
    if (auto* error = std::get_if<UpdateError>(&reply)) return *error;
    name = neutral_version_file_name;
  }
  const FetchedText& file = std::get<FetchedText>(reply);
  if (file.status != 200) {
    return UpdateError{"The download site answered HTTP " + std::to_string(file.status) + "."};
  }
  const auto site_version = version_from_file(file.text);
  if (!site_version) return UpdateError{"The download site's " + std::string(name) + " is not a version."};

  const auto own = parse_version(constants.app_version);
  if (!own) return UpdateError{"this app has no version"};
  if (!is_newer(*site_version, *own)) return NoUpdate{};

  const auto record = read_not_now_record(folder);
  if (record && declined_recently(*record, *site_version, unix_seconds(clock.now()))) return NoUpdate{};
  return UpdateOffer{*site_version};
}

}  // namespace kestal
