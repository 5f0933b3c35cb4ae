#include "update/win_updater.h"

#include "update/current_update_folder.h"
#include "update/not_now_record.h"
#include "update/update_installer_thread.h"
#include "update/wall_clock.h"

namespace kestal::win {

void WinUpdater::start_update_installer(const Version& offered) {
  start_update_installer_thread(constants_, offered, proxy_);
}

void WinUpdater::record_not_now(const Version& declined) {
  kestal::record_not_now(declined, current_update_folder(), system_wall_clock(), log_);
}

}  // namespace kestal::win
