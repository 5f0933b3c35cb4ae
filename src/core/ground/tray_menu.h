#pragma once
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestal {

// The notification area's identifier for our icon, and the tooltip it starts with.
inline constexpr std::string_view tray_icon_id = "kestal";
inline constexpr std::string_view first_tooltip = "Kestal";

// One line of the tray menu as it is first built. The separator has an empty identifier.
// Texts carry no keyboard accelerators and are shown exactly as written.
struct TrayMenuEntry {
  std::string_view id;
  std::string_view text;
  bool enabled = false;

  constexpr bool separator() const { return id.empty(); }
};

// The menu in the order it is shown; it is built once and only the changing items are
// rewritten afterwards.
inline constexpr std::array<TrayMenuEntry, 9> tray_menu_entries{{
    {"open", "Open Kestal", true},
    {"link", "Link a phone\u2026", true},
    {"check", "Check connection\u2026", true},
    {"update", "Updates show in Kestal's window", false},
    {"status", "Kestal", false},
    {"disconnect", "Nobody is controlling this PC", false},
    {"start", "Start Kestal", false},
    {"", "", false},
    {"quit", "Quit Kestal", true},
}};

// The menu items whose text or enabled state change while the app runs.
enum class TrayItem { update, status, disconnect, start };

constexpr std::string_view tray_item_id(TrayItem item) {
  switch (item) {
    case TrayItem::update:
      return "update";
    case TrayItem::status:
      return "status";
    case TrayItem::disconnect:
      return "disconnect";
    case TrayItem::start:
      return "start";
  }
  return {};
}

// The notification-area icon with its menu, built from tray_menu_entries. Destroying the
// object takes the icon out of the notification area at once. Only the main thread calls it.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // Puts the icon into the notification area with the current tooltip, or puts it back after
  // Explorer restarted. None once it is there, else why it is not.
  virtual std::optional<std::string> add() = 0;
  // At most 127 UTF-16 units, already cut to fit. A tooltip that cannot be set leaves the old one.
  virtual void set_tooltip(std::string_view text) = 0;
  // The text is shown literally: a "&" in a person's name must not become an accelerator.
  virtual void set_item_text(TrayItem item, std::string_view text) = 0;
  virtual void set_item_enabled(TrayItem item, bool enabled) = 0;
  // A notification from the icon, kept back during Windows' quiet time; texts are shown literally and
  // already fit. A click on it asks for the main window. A notice that cannot show is dropped.
  virtual void show_notice(std::string_view title, std::string_view text) = 0;
};

// A tray whose icon the notification area has not taken yet, as right after sign-in or while
// a restarted Explorer is still coming up.
struct TrayWait {
  // What running out of patience means.
  enum class GiveUp {
    drop_tray,         // a start that has windows to show goes on without a tray
    end_run,           // a start at sign-in has nothing else to show
    until_next_taskbar,  // after an Explorer restart the tray stays for the next one
  };
  std::chrono::steady_clock::time_point next_try;
  std::chrono::steady_clock::time_point give_up_at;
  GiveUp give_up = GiveUp::drop_tray;
  std::string last_error;
};

// The tray icon with its menu. Once dropped it is never rebuilt during the run.
struct TrayMenu {
  explicit TrayMenu(std::unique_ptr<TrayIcon> made) : icon(std::move(made)) {}

  std::unique_ptr<TrayIcon> icon;
  std::optional<TrayWait> waiting;  // none once the icon is in the notification area
  // Runs once, when the notification area first takes the icon: from then on the run has
  // something to come back to, should Windows or a setup end it.
  std::function<void()> when_first_shown;
};

}  // namespace kestal
