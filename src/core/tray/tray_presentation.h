#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "ground/app_state.h"
#include "ground/desk_records.h"
#include "tray/update_menu_entry.h"

namespace kestal {

// Everything the tray shows that changes while the app runs.
struct TrayView {
  std::string status;
  std::string tooltip;
  std::string disconnect_text;
  bool disconnect_enabled = false;
  bool start_enabled = false;
  std::string update_label;
  bool update_enabled = false;

  bool operator==(const TrayView&) const = default;
};

// The notification area keeps this many UTF-16 units of a tooltip.
inline constexpr std::size_t tooltip_limit = 127;

// "{person} ({name})" when the person is there and not blank, else the name. The person is
// shown exactly as received; white space only decides whether it counts.
std::string display_name(const Controller& controller);

// The text in at most `limit` UTF-16 units: a longer one keeps its first limit - 1 units, cut
// between characters, and ends in "…". The limit is at least 1.
std::string fit_units(std::string_view text, std::size_t limit);

// The tooltip as the notification area can hold it: a longer text keeps its first 126 units,
// cut between characters, and ends in "…".
std::string fit_tooltip(std::string_view text);

// The update entry the tray offers: the stored status counts only while the service runs.
UpdateMenuEntry tray_update_entry(const AppState& state);

// What the tray shows for the state.
TrayView tray_view(const AppState& state);

// Rewrites the tooltip and the update, status, disconnect and start items from the state.
// Does nothing once the tray is gone.
void refresh_tray(const AppState& state);

}  // namespace kestal
