#pragma once
#include <chrono>
#include <optional>
#include <string_view>

#include "app/window_id.h"

namespace kestal {

// Appends one line to the app log; never fails.
class AppLog {
 public:
  virtual ~AppLog() = default;
  virtual void write(std::string_view message) = 0;
};

// Message box styles, as the platform numbers them.
namespace box_style {
inline constexpr unsigned warning = 0x30;           // MB_ICONWARNING
inline constexpr unsigned yes_no = 0x124;           // MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2
inline constexpr unsigned yes_no_cancel = 0x123;    // MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2
inline constexpr unsigned foreground_topmost = 0x50000;  // MB_SETFOREGROUND | MB_TOPMOST
}  // namespace box_style

// The button a message box returned, as the platform numbers them; 0 when no box showed.
namespace box_button {
inline constexpr int ok = 1;
inline constexpr int cancel = 2;
inline constexpr int yes = 6;
inline constexpr int no = 7;
}  // namespace box_button

// A box without an owner is raised from the tray: it must come to the foreground and stay on
// top, or it would open hidden behind other programs.
constexpr unsigned box_style_for(bool has_owner, unsigned style) {
  return has_owner ? style : style + box_style::foreground_topmost;
}

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual int message_box(std::optional<WindowId> owner, std::string_view caption, std::string_view text,
                          unsigned style) = 0;
};

class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::chrono::steady_clock::time_point now() const = 0;
};

// What the main-loop handler reaches the outside world through.
struct AppPorts {
  AppLog& log;
  Dialogs& dialogs;
  MonotonicClock& clock;
};

}  // namespace kestal
