#pragma once
#include "ground/app_ports.h"
#include "ground/event_queue.h"
#include "update/update_constants.h"

namespace kestal::win {

// The app's own updates: the installer on a thread of its own, "Not now" in the update folder.
class WinUpdater final : public Updater {
 public:
  WinUpdater(UpdateConstants constants, EventProxy proxy, AppLog& log)
      : constants_(std::move(constants)), proxy_(std::move(proxy)), log_(log) {}

  void start_update_installer(const Version& offered) override;
  void record_not_now(const Version& declined) override;

 private:
  UpdateConstants constants_;
  EventProxy proxy_;
  AppLog& log_;
};

}  // namespace kestal::win
