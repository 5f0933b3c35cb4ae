/*
 * Turns steady-clock instants into key times and back, remembering the highest reading so far.
 */
#pragma once
#include <chrono>

#include "keys/keyboard_state.h"

namespace kestal {

// Whole milliseconds since a base instant, truncated, never decreasing.
class MsClock {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  explicit MsClock(Instant base) : base_(base) {}

  KeyTime read(Instant now) {
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - base_).count();
    // Checking the sign first keeps an instant before the base from becoming a huge unsigned time.
    if (since > 0 && static_cast<KeyTime>(since) > last_) last_ = static_cast<KeyTime>(since);
    return last_;
  }

  Instant instant(KeyTime time) const { return base_ + std::chrono::milliseconds(time); }

 private:
  Instant base_;
  KeyTime last_ = 0;
};

}  // namespace kestal
