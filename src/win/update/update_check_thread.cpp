#include "update/update_check_thread.h"

#include <thread>
#include <utility>

#include "app/worker_threads.h"
#include "sys/app_log.h"
#include "update/current_update_folder.h"
#include "update/update_check.h"
#include "update/winhttp_downloads.h"

namespace kestal::win {

void run_update_check(const UpdateConstants& constants, TextFetcher& fetcher, const UpdateResult<FilePath>& folder,
                      const WallClock& clock, AppLog& log, const EventProxy& proxy) {
  auto result = check_for_update(constants, fetcher, folder, clock);
  if (auto* offer = std::get_if<UpdateOffer>(&result)) {
    proxy.post(event::UpdateAvailable{std::move(offer->version)});
  } else if (auto* error = std::get_if<UpdateError>(&result)) {
    log.write("update check: " + error->message);
  }
}

void start_update_check_thread(UpdateConstants constants, EventProxy proxy, std::chrono::milliseconds delay) {
  // Nothing in the loop waits for the check: it posts an offer or nothing, and so does its failure.
  start_one_event_thread(
      worker_threads(), "update check", proxy,
      [constants = std::move(constants), proxy, delay]() -> std::optional<WorkerOutcome> {
        std::this_thread::sleep_for(delay);
        WinHttpDownloads site(constants.app_version);
        WinAppLog log;
        run_update_check(constants, site, current_update_folder(), system_wall_clock(), log, proxy);
        return std::nullopt;
      },
      std::nullopt);
}

}  // namespace kestal::win
