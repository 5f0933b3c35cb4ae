#pragma once
#include <chrono>

#include "ground/app_ports.h"

namespace kestal {

// The system's monotonic clock.
class SteadyClock final : public MonotonicClock {
 public:
  std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace kestal
