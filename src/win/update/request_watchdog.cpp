#include "update/request_watchdog.h"

namespace kestal::win {

RequestWatchdog::RequestWatchdog(const WinHttpApi& api, HINTERNET request, const DownloadLimits& limits)
    : api_(api), request_(request), timer_(limits, DownloadTimer::Clock::now()), watcher_([this] { watch(); }) {}

RequestWatchdog::~RequestWatchdog() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  watcher_.join();
  if (open_) api_.close_handle(request_);
}

void RequestWatchdog::received(std::uint64_t bytes) {
  {
    const std::lock_guard lock(mutex_);
    timer_.received(bytes, DownloadTimer::Clock::now());
  }
  changed_.notify_all();
}

std::optional<std::string> RequestWatchdog::limit_reached() const {
  const std::lock_guard lock(mutex_);
  return reached_;
}

void RequestWatchdog::watch() {
  // Nothing here throws: a lock, a wait and WinHTTP's C call.
  std::unique_lock lock(mutex_);
  while (!ending_) {
    changed_.wait_until(lock, timer_.deadline());
    if (ending_) return;
    if (auto why = timer_.limit_reached(DownloadTimer::Clock::now())) {
      reached_ = std::move(why);
      open_ = false;
      api_.close_handle(request_);
      return;
    }
  }
}

}  // namespace kestal::win
