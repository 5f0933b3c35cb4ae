#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ground/desktop.h"
#include "windows/window_place.h"
#include "windows/window_scope.h"

namespace kestal {

namespace pc_window_text {
inline constexpr std::string_view title = "Kestal";
inline constexpr std::string_view no_window = "no PC window ({e}); opening it in the browser";
inline constexpr std::string_view no_full_screen = "this PC window can't go full screen: ";
}  // namespace pc_window_text

// A new PC window's inner size in logical pixels when no place applies: nine tenths of the
// primary monitor's width and 85 % of its height, within 400 × 480 and 1280 × 800.
LogicalSize default_pc_size(const PrimaryMonitor& primary);

// One PC window on the address, loaded as it is, at the PC's remembered place or the cascade
// (or at `at`, the place a rebuilt window's predecessor leaves it, when that fits); the error
// when it cannot be made.
std::variant<WebWindow, std::string> create_pc_window(WindowScope& w, std::string_view address,
                                                      std::optional<WindowPlace> at = std::nullopt);

// OpenPcWindow: the window already showing the address's PC comes to the front; otherwise a new
// window, or the default browser when none can be made.
void open_pc_window(WindowScope& w, std::string_view address);

// A PC window's web view failed after the window was made: the window goes and its address
// opens in the default browser, logged as a window that could not be made (or, for a window
// that recovery rebuilt, with `rebuilt_line`).
void pc_window_build_failed(WindowScope& w, WindowId id, std::string_view error, std::string_view rebuilt_line);

// A page asked for its keys, or stopped asking. A window already in front counts as focused
// first, so that the capture starts without waiting for the next focus change.
void window_keys_requested(WindowScope& w, WindowId window, bool on);

// Runs a script in the window's page; its result and failures are ignored.
void run_window_script(WindowScope& w, WindowId window, std::string_view script);

// The page's full-screen element came or went: borderless full screen on the window's monitor,
// or back to where it was. A request matching the window's state changes nothing.
void set_full_screen(WindowScope& w, WindowId window, bool on);

// The user closed a PC window: its keys are released and its place saved before it goes.
// False when no PC window has this handle.
bool close_pc_window(WindowScope& w, WindowId window);

}  // namespace kestal
