#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ground/desktop.h"

namespace kestal {

// Where a window was left: its outer top-left corner in physical pixels and its inner size in
// logical pixels, so the size survives a move to a monitor with another scale.
struct WindowPlace {
  std::int32_t x = 0;
  std::int32_t y = 0;
  double width = 0;
  double height = 0;
  bool maximized = false;

  // Sizes compare as floats: 1200.4 differs from a stored 1200.
  friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

// The smallest inner size a window may have, in logical pixels.
inline constexpr double min_place_width = 400;
inline constexpr double min_place_height = 480;

// "{x} {y} {width} {height} {maximized}"; none for any other text. Sizes below the minimum are raised.
std::optional<WindowPlace> parse_place(std::string_view text);

// The place as it is stored, sizes rounded to whole pixels, with no line end.
std::string format_place(const WindowPlace& place);

// Whether the top-left corner of the frame a person sees (the outer corner moved in by the
// monitor's invisible border) lies on the monitor with room left for the title bar: 200 pixels
// to the monitor's right edge and 40 to its bottom edge.
bool corner_fits(std::int32_t outer_x, std::int32_t outer_y, const MonitorRect& monitor);

// Whether the place's corner fits some monitor (corner_fits). The place keeps the outer corner
// the window is made with.
bool place_fits(const WindowPlace& place, std::span<const MonitorRect> monitors);

// An inner size in logical pixels.
struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

// Where a window rebuilt in place of one that looks like `was` opens. A maximized window comes
// back maximized on the monitor it filled, restoring to `restored` (its stored place) when that
// lies on the same monitor, else to the monitor's top-left corner at the default size; its
// outer frame starts outside the monitor, so its own position never fits. Any other window
// comes back where it was when that fits. None when the place rules must decide: the place
// does not fit, or the window was minimized or in full screen.
std::optional<WindowPlace> rebuilt_place(const WindowGeometry& was, const std::optional<WindowPlace>& restored,
                                         LogicalSize default_size, std::span<const MonitorRect> monitors);

// Whether the text can key a PC's place: 1 to 128 ASCII letters, digits or + - . / : = _.
bool is_place_key(std::string_view key);

}  // namespace kestal
