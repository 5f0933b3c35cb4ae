#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ground/colours.h"
#include "ground/window_id.h"

namespace kestal {

// The parts of a window's outer frame that the system draws invisible, in physical pixels: on
// Windows 10 and 11 the resize borders left, right and below the visible frame. Zero where the
// frame a person sees is the whole outer frame.
struct FrameBorder {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const FrameBorder&, const FrameBorder&) = default;
};

// A whole monitor (not its work area) in physical pixels, with the invisible border that a
// window of ours has there, at the monitor's scale.
struct MonitorRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  FrameBorder invisible_border{};
  friend bool operator==(const MonitorRect&, const MonitorRect&) = default;
};

// The monitor that holds the screen point 0,0: its whole size in physical pixels (0 when it
// cannot be read) and its scale factor (effective DPI / 96; 1 when the DPI cannot be read).
struct PrimaryMonitor {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale = 1;
};

// What a window looks like at one moment, as the window layer reports it.
struct WindowGeometry {
  bool full_screen = false;
  bool minimized = false;
  bool maximized = false;
  std::int32_t outer_x = 0;  // physical pixels
  std::int32_t outer_y = 0;
  std::uint32_t inner_width = 0;  // physical pixels
  std::uint32_t inner_height = 0;
  double scale_factor = 1;  // the window's monitor's DPI divided by 96
  friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

// What a new top-level window starts with. Sizes are logical pixels, so the window has the
// same apparent size on every monitor; the position is the outer frame's, in physical pixels.
struct WindowAttributes {
  std::string title;
  double inner_width = 0;
  double inner_height = 0;
  double min_inner_width = 0;
  double min_inner_height = 0;
  // None: the system chooses.
  std::optional<std::int32_t> outer_x;
  std::optional<std::int32_t> outer_y;
  bool maximized = false;
  // What the window shows wherever nothing is drawn yet (before its web view paints, say).
  Rgba background = {255, 255, 255, 255};
};

// Why a window could not be made, with its causes, in words ready for the app log.
struct WindowError {
  std::string message;
  bool operator==(const WindowError&) const = default;
};

// A top-level window owned by the windowing layer; destroying the object destroys the window.
// Its Moved, Resized, CloseRequested and Focused events reach the main loop as WindowEvents;
// a close is only ever requested, the window stays until the object is destroyed.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  virtual WindowId id() const = 0;
  virtual void set_title(std::string_view title) = 0;
  // Shows the window, un-minimizes it when minimized, and brings it to the foreground unless
  // it already is the foreground window.
  virtual void show_and_raise() = 0;
  virtual WindowGeometry geometry() const = 0;
  // Whether the window holds the keyboard focus (it is the foreground window).
  virtual bool has_focus() const = 0;
  // On: borderless over the whole monitor that holds the window now. Off: back to the exact
  // size, position and maximized state it had before. Never exclusive (video mode) full screen.
  virtual void set_full_screen(bool on) = 0;
};

using MadeWindow = std::variant<std::unique_ptr<NativeWindow>, WindowError>;

// The desktop's windows and monitors.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // A visible window with the program's icons; its events start at once.
  virtual MadeWindow create_window(const WindowAttributes& attributes) = 0;
  // Every monitor present now.
  virtual std::vector<MonitorRect> monitors() = 0;
  virtual PrimaryMonitor primary_monitor() = 0;
};

// Where the windows tell the keyboard capture about themselves. Until the capture is built it
// does nothing.
class WindowKeys {
 public:
  virtual ~WindowKeys() = default;
  virtual void keys_requested(WindowId window, bool on) = 0;
  virtual void window_focus_changed(WindowId window, bool focused) = 0;
  // Before the window is destroyed, so that its page still gets its key-ups.
  virtual void window_closed(WindowId window) = 0;
};

}  // namespace kestal
