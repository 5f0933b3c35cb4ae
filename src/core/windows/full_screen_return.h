#pragma once
#include <cstdint>
#include <span>

#include "ground/desktop.h"

namespace kestal {

// A window's outer rectangle in screen coordinates, physical pixels.
struct OuterRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const OuterRect&, const OuterRect&) = default;
};

// Where a window leaving full screen goes back to. `before` is its restored rectangle from
// before full screen; `now` the monitor it is full screen on. The window returns exactly to
// `before` when that still fits a monitor present now (corner_fits); otherwise, as when its
// monitor was unplugged meanwhile, it comes back centred on `now` at the same size, made
// smaller where the monitor is smaller, its visible frame inside the monitor.
OuterRect full_screen_return(const OuterRect& before, const MonitorRect& now, std::span<const MonitorRect> monitors);

}  // namespace kestal
