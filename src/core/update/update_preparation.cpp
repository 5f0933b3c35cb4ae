#include "update/update_preparation.h"

#include <optional>
#include <string>

#include "text/unicode_white_space.h"
#include "files/file_system.h"
#include "update/download_site.h"
#include "update/release_verification.h"

namespace kestal {
namespace {

const std::string damaged_message =
    "The download was damaged or changed on the way, so it wasn't installed. Try again.";

}  // namespace

bool same_digest(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<UpdateError> setup_ended(std::uint32_t exit_code) {
  if (exit_code == 0) return std::nullopt;
  return UpdateError{"The setup stopped with code " + std::to_string(exit_code) + ". Try again."};
}

UpdateResult<PreparedUpdate> prepare_update(const UpdateConstants& constants, const Version& offered,
                                            TextFetcher& fetcher, SetupDownloader& downloader,
                                            const UpdateResult<FilePath>& update_folder, UpdateWatch& watch) {
  if (trim_unicode_white_space(constants.update_key).empty()) {
    return UpdateError{no_update_key_message(constants.domain)};
  }
  watch.checking();

  auto sums = fetcher.fetch_text(latest_file_url(constants.site, sums_file_name));
  if (auto* error = std::get_if<UpdateError>(&sums)) return *error;
  auto signature = fetcher.fetch_text(latest_file_url(constants.site, signature_file_name));
  if (auto* error = std::get_if<UpdateError>(&signature)) return *error;
  const FetchedText& sums_file = std::get<FetchedText>(sums);
  const FetchedText& signature_file = std::get<FetchedText>(signature);
  if (sums_file.status != 200 || signature_file.status != 200) {
    return UpdateError{"The download site is missing the update's signature. Try again later."};
  }

  auto version_reply = fetcher.fetch_text(latest_file_url(constants.site, version_file_name));
  if (auto* error = std::get_if<UpdateError>(&version_reply)) return *error;
  std::optional<std::string> version_file;
  if (auto& reply = std::get<FetchedText>(version_reply); reply.status == 200) version_file = std::move(reply.text);

  auto verified = verify_release(constants, sums_file.text, signature_file.text, version_file);
  if (auto* error = std::get_if<UpdateError>(&verified)) return *error;
  const VerifiedRelease& release = std::get<VerifiedRelease>(verified);
  // An older signed release, still newer than this app, must not take the place of the one
  // the person agreed to.
  if (is_newer(offered, release.version)) return UpdateError{std::string(changed_release_message)};

  if (const auto* error = std::get_if<UpdateError>(&update_folder)) return *error;
  const FilePath& folder = std::get<FilePath>(update_folder);
  // Starting from an empty folder means a file with the setup's name can only be one we checked.
  remove_tree(folder);
  if (auto error = make_folders(folder)) return UpdateError{"Couldn't make " + folder.utf8() + ": " + error->message};

  const FilePath setup = folder / setup_name;
  FilePath partial = setup;
  partial += ".part";
  auto digest = downloader.download_setup(latest_file_url(constants.site, setup_name), partial, watch);
  if (auto* error = std::get_if<UpdateError>(&digest)) {
    remove_file(partial);
    return *error;
  }
  watch.checking();
  if (!same_digest(std::get<std::string>(digest), release.setup_hash)) {
    remove_file(partial);
    return UpdateError{damaged_message};
  }
  if (auto error = replace_file(partial, setup)) return UpdateError{"Couldn't keep the download: " + error->message};
  return PreparedUpdate{setup, release.version, release.setup_hash};
}

std::string damaged_download_message() { return damaged_message; }

}  // namespace kestal
