#include "update/update_check_thread.h"

#include <thread>
#include <utility>

#include "app/last_chance.h"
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
  start_thread("update check", [constants = std::move(constants), proxy = std::move(proxy), delay] {
    std::this_thread::sleep_for(delay);
    WinHttpDownloads site(constants.app_version);
    WinAppLog log;
    run_update_check(constants, site, current_update_folder(), system_wall_clock(), log, proxy);
  });
}

}  // namespace kestal::win
