#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace kestal {

// Real-time virus scanners open a file just written, often without sharing its deletion, for a
// few hundred milliseconds; a rename of it meanwhile fails with ERROR_ACCESS_DENIED (5) or
// ERROR_SHARING_VIOLATION (32). Those two are tried again after a short wait, doubling from
// 10 ms up to 200 ms, until about 3 s have passed; every other error, and success, ends at once.
// It waits on the calling thread, so it is for workers only, never for the loop thread.

inline constexpr std::uint32_t error_access_denied = 5;
inline constexpr std::uint32_t error_sharing_violation = 32;
inline constexpr std::chrono::milliseconds rename_patience{3000};
inline constexpr std::chrono::milliseconds first_rename_wait{10};
inline constexpr std::chrono::milliseconds longest_rename_wait{200};

// Whether another program's open handle may be what refused the rename.
constexpr bool held_by_another_program(std::uint32_t system_error) {
  return system_error == error_access_denied || system_error == error_sharing_violation;
}

// How the retries pass the time: the system's steady clock and sleep, or a test's.
class RetryTime {
 public:
  virtual ~RetryTime() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep_for(std::chrono::milliseconds wait) = 0;
};

// In the header, as the Windows file functions that use it link after the core.
class SystemRetryTime final : public RetryTime {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::milliseconds wait) override { std::this_thread::sleep_for(wait); }
};

inline RetryTime& system_retry_time() {
  // Never destroyed: a worker may rename while the program's statics go away.
  static auto* const time = new SystemRetryTime;
  return *time;
}

// Calls `attempt`, which makes one try and returns the system's error number (0 for success),
// until it succeeds, fails otherwise, or the patience is spent; the last answer is returned.
inline std::uint32_t retry_rename(const std::function<std::uint32_t()>& attempt,
                                  RetryTime& time = system_retry_time()) {
  const auto start = time.now();
  auto wait = first_rename_wait;
  for (;;) {
    const std::uint32_t error = attempt();
    if (error == 0 || !held_by_another_program(error)) return error;
    const auto spent = time.now() - start;
    if (spent >= rename_patience) return error;
    // The last wait ends at the patience, so that the last try comes at about 3 s.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(rename_patience - spent);
    time.sleep_for(std::min(wait, left));
    wait = std::min(wait * 2, longest_rename_wait);
  }
}

}  // namespace kestal
