#include "windows/window_place.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "text/unicode_white_space.h"

namespace kestal {
namespace {

std::optional<std::int32_t> parse_i32(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Lets 2147483648 through, because with a minus it is the lowest 32-bit value; without one,
    // the check after the sign rejects it. Testing after each digit also keeps a long run of
    // digits from overflowing the 64-bit value.
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<double> parse_finite(std::string_view text) {
  // The number reader takes one leading "+", which from_chars does not.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it can't use and accepts "inf" and "nan", so "12px"
  // fails the end test and "inf" the finite one.
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Halves away from zero, saturating at the 64-bit range; NaN is written as 0.
std::int64_t whole_pixels(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  // The limit is 2 to the 63rd, one above the largest result, which a double can't hold exactly.
  // Casting a value out of range would be undefined.
  if (rounded >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (rounded < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

bool is_key_char(char c) {
  // Explicit ranges keep the answer independent of the locale and reject bytes above 127.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("+-./:=_").find(c) != std::string_view::npos;
}

}  // namespace

std::optional<WindowPlace> parse_place(std::string_view text) {
  const std::vector<std::string_view> fields = split_unicode_white_space(text);
  if (fields.size() != 5) return std::nullopt;
  const auto x = parse_i32(fields[0]);
  const auto y = parse_i32(fields[1]);
  const auto width = parse_finite(fields[2]);
  const auto height = parse_finite(fields[3]);
  if (!x || !y || !width || !height) return std::nullopt;
  if (fields[4] != "0" && fields[4] != "1") return std::nullopt;
  // "10 20 100 600 1" gives a maximized place of 400 by 600 at 10, 20.
  return WindowPlace{*x, *y, std::max(*width, min_place_width), std::max(*height, min_place_height),
                     fields[4] == "1"};
}

std::string format_place(const WindowPlace& place) {
  return std::to_string(place.x) + ' ' + std::to_string(place.y) + ' ' + std::to_string(whole_pixels(place.width)) +
         ' ' + std::to_string(whole_pixels(place.height)) + ' ' + (place.maximized ? '1' : '0');
}

bool corner_fits(std::int32_t x, std::int32_t y, const MonitorRect& monitor) {
  // The frame a person sees starts inside the invisible border: a window flush with the
  // monitor's left edge, or snapped to a half of it, has its outer frame a little outside.
  const std::int64_t seen_x = std::int64_t{x} + monitor.invisible_border.left;
  const std::int64_t seen_y = std::int64_t{y} + monitor.invisible_border.top;
  return seen_x >= monitor.x && seen_y >= monitor.y && std::int64_t{monitor.x} + monitor.width >= seen_x + 200 &&
         std::int64_t{monitor.y} + monitor.height >= seen_y + 40;
}

bool place_fits(const WindowPlace& place, std::span<const MonitorRect> monitors) {
  return std::ranges::any_of(monitors, [&](const MonitorRect& monitor) { return corner_fits(place.x, place.y, monitor); });
}

std::optional<WindowPlace> rebuilt_place(const WindowGeometry& was, const std::optional<WindowPlace>& restored,
                                         LogicalSize default_size, std::span<const MonitorRect> monitors) {
  if (was.full_screen || was.minimized) return std::nullopt;
  if (!was.maximized) {
    const double scale = was.scale_factor > 0 ? was.scale_factor : 1;
    // The position stays in physical pixels while the size becomes logical: 1800 pixels at scale
    // 1.5 are stored as 1200. A scale of zero or less counts as 1.
    const WindowPlace place{was.outer_x, was.outer_y, was.inner_width / scale, was.inner_height / scale, false};
    if (!place_fits(place, monitors)) return std::nullopt;
    return place;
  }
  // The client area of a maximized window covers its monitor's work area; its middle is on it.
  const std::int64_t middle_x = std::int64_t{was.outer_x} + was.inner_width / 2;
  const std::int64_t middle_y = std::int64_t{was.outer_y} + was.inner_height / 2;
  const auto filled = std::ranges::find_if(monitors, [&](const MonitorRect& m) {
    // The right and bottom edges are excluded, so a middle exactly on the border of two adjoining
    // monitors belongs to one of them.
    return middle_x >= m.x && middle_x < std::int64_t{m.x} + m.width && middle_y >= m.y &&
           middle_y < std::int64_t{m.y} + m.height;
  });
  if (filled == monitors.end()) return std::nullopt;
  WindowPlace place{filled->x, filled->y, default_size.width, default_size.height, true};
  // The span holds just the filled monitor, so a stored place that fits another one is ignored.
  if (restored && place_fits(*restored, std::span(&*filled, 1))) {
    place = *restored;
    place.maximized = true;
  }
  return place;
}

bool is_place_key(std::string_view key) {
  if (key.empty() || key.size() > 128) return false;
  for (char c : key)
    if (!is_key_char(c)) return false;
  return true;
}

}  // namespace kestal
