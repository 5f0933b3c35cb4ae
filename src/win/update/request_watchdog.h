#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "update/download_limits.h"
#include "update/winhttp_api.h"

namespace kestal::win {

// Owns a request handle while its GET runs and ends the GET at its download limit: a thread of
// its own waits for the timer's deadline and closes the handle, which WinHTTP documents as the
// way to end a synchronous request that is blocked in another thread. Destroying it closes the
// handle if the limit has not.
class RequestWatchdog {
 public:
  RequestWatchdog(const WinHttpApi& api, HINTERNET request, const DownloadLimits& limits);
  ~RequestWatchdog();
  RequestWatchdog(const RequestWatchdog&) = delete;
  RequestWatchdog& operator=(const RequestWatchdog&) = delete;

  // The handle for the GET's calls; it may already be closed by the limit, and the call then fails.
  HINTERNET get() const { return request_; }
  void received(std::uint64_t bytes);
  // The limit that ended the GET, said for the download's message; none while within them.
  std::optional<std::string> limit_reached() const;

 private:
  void watch();

  const WinHttpApi& api_;
  const HINTERNET request_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  DownloadTimer timer_;
  bool open_ = true;    // the handle, closed once by whoever comes first
  bool ending_ = false;
  std::optional<std::string> reached_;
  std::thread watcher_;  // last: it starts once everything it reads is set
};

}  // namespace kestal::win
