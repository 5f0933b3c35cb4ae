#pragma once
#include <chrono>
#include <optional>

#include "ground/application_event.h"

namespace kestal {

// What the notification area reports about our icon, one value per message it sends. With
// version 4 it adds Select after a left click, ContextMenu after a right click and for
// Shift+F10 or the menu key, and KeySelect for Enter and Space.
enum class TrayMessage {
  Move,
  LeftDown,
  LeftUp,
  LeftDoubleClick,
  RightDown,
  RightUp,
  RightDoubleClick,
  MiddleDown,
  MiddleUp,
  MiddleDoubleClick,
  PointerEntered,
  PointerLeft,
  Select,
  KeySelect,
  ContextMenu,
};

// Where the menu was asked for from: after a menu opened from the keyboard closes without a
// choice, the focus goes back to the notification area.
enum class MenuSource { Mouse, Keyboard };

// What one message from the notification area leads to.
struct TrayGesture {
  std::optional<TrayMouseEvent> post;  // posted as TrayIconEvent
  std::optional<MenuSource> open_menu;
  bool operator==(const TrayGesture&) const = default;
};

// Which gesture opens what. A gesture opens the menu exactly once although Windows reports
// some of them twice: a left click as LeftUp and Select, a right click as RightUp and
// ContextMenu, and Enter on some versions as two KeySelects. The second report of a pair
// arrives while the menu it opened is up or right after it closed; `pair_window` is how long
// after that it still counts as the same gesture.
class TrayGestures {
 public:
  using Clock = std::chrono::steady_clock;
  explicit TrayGestures(std::chrono::milliseconds pair_window) : pair_window_(pair_window) {}

  TrayGesture on_message(TrayMessage message, TrayMouseEvent::Point at, Clock::time_point now);
  // The menu opened for the last gesture has closed. True when the focus goes back to the
  // notification area: a keyboard menu closed without a choice.
  bool menu_closed(bool chosen, Clock::time_point now);

 private:
  bool second_report(TrayMessage message, Clock::time_point now);

  std::chrono::milliseconds pair_window_;
  std::optional<TrayMessage> last_opener_;
  std::optional<MenuSource> open_source_;  // set while the menu is up
  Clock::time_point opener_done_{};
  bool partner_seen_ = true;
};

}  // namespace kestal
