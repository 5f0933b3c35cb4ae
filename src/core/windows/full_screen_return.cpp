#include "windows/full_screen_return.h"

#include <algorithm>

#include "windows/window_place.h"

namespace kestal {

OuterRect full_screen_return(const OuterRect& before, const MonitorRect& now, std::span<const MonitorRect> monitors) {
  if (std::ranges::any_of(monitors, [&](const MonitorRect& m) { return corner_fits(before.left, before.top, m); }))
    return before;
  const FrameBorder& border = now.invisible_border;
  // The whole outer frame may be as large as the monitor and its invisible border together.
  const std::int64_t room_x = std::max<std::int64_t>(std::int64_t{now.width} + border.left + border.right, 1);
  const std::int64_t room_y = std::max<std::int64_t>(std::int64_t{now.height} + border.top + border.bottom, 1);
  const std::int64_t width = std::clamp<std::int64_t>(std::int64_t{before.right} - before.left, 1, room_x);
  const std::int64_t height = std::clamp<std::int64_t>(std::int64_t{before.bottom} - before.top, 1, room_y);
  const std::int64_t left = std::int64_t{now.x} - border.left + (room_x - width) / 2;
  const std::int64_t top = std::int64_t{now.y} - border.top + (room_y - height) / 2;
  return OuterRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                   static_cast<std::int32_t>(left + width), static_cast<std::int32_t>(top + height)};
}

}  // namespace kestal
