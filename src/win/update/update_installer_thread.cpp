#include "update/update_installer_thread.h"

#include <string>
#include <utility>

#include "app/worker_threads.h"
#include "sys/app_log.h"
#include "files/file_path.h"
#include "ground/steady_clock.h"
#include "update/current_update_folder.h"
#include "update/run_setup.h"
#include "update/update_preparation.h"
#include "update/update_progress.h"
#include "update/winhttp_downloads.h"

namespace kestal::win {

namespace {

// Holds the setup from its second hash until it has started, then waits for its end.
std::optional<UpdateError> run_kept_setup(const PreparedUpdate& update) {
  auto held = hold_setup(update.setup, update.setup_hash);
  if (auto* error = std::get_if<UpdateError>(&held)) return std::move(*error);
  auto started = start_setup(std::get<HeldSetup>(held));
  held = UpdateError{};  // once CreateProcessW has returned, the running image is what counts
  if (auto* error = std::get_if<UpdateError>(&started)) return std::move(*error);
  return setup_ended(wait_for_setup(std::get<UniqueHandle>(started)));
}

}  // namespace

void run_update_installer(const UpdateConstants& constants, const Version& offered, TextFetcher& fetcher,
                          SetupDownloader& downloader, const UpdateResult<FilePath>& folder, AppLog& log,
                          const EventProxy& proxy, const MonotonicClock& clock) {
  UpdateProgressReports progress([&proxy](event::UpdateProgress p) { proxy.post(std::move(p)); }, clock);
  auto prepared = prepare_update(constants, offered, fetcher, downloader, folder, progress);
  std::optional<UpdateError> failure;
  if (auto* error = std::get_if<UpdateError>(&prepared)) {
    failure = std::move(*error);
  } else {
    const PreparedUpdate& update = std::get<PreparedUpdate>(prepared);
    log.write("updating to " + version_text(update.version) + ": " + update.setup.utf8() +
              " checked, running it");
    failure = run_kept_setup(update);
  }
  if (!failure) {
    progress.ended();
    return;
  }
  log.write("update: " + failure->message);
  proxy.post(event::UpdateFailed{std::move(failure->message)});
}

void start_update_installer_thread(UpdateConstants constants, Version offered, EventProxy proxy) {
  // The body posts its own outcome (a failure, or the end of the setup); only what it throws is
  // left to the thread.
  start_one_event_thread(
      worker_threads(), "update installer", proxy,
      [constants = std::move(constants), offered = std::move(offered), proxy]() -> std::optional<WorkerOutcome> {
        WinHttpDownloads site(constants.app_version);
        WinAppLog log;
        SteadyClock clock;
        run_update_installer(constants, offered, site, site, current_update_folder(), log, proxy, clock);
        return std::nullopt;
      },
      event::UpdateFailed{worker_failed_text});
}

}  // namespace kestal::win
