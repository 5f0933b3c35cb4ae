#pragma once
#include <chrono>
#include <cstdint>

namespace kestal {

// The calendar clock, which unlike the loop's monotonic clock may be set back by the user.
class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
};

WallClock& system_wall_clock();

// Whole seconds since 1970-01-01 00:00:00 UTC; a time before that counts as 0.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point time);

}  // namespace kestal
