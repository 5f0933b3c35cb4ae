/*
 * Works out the tray's texts and enabled items from the application state and writes them to the
 * icon. The view is computed as a plain value first, and refreshing then pushes the whole of it,
 * so no item depends on what was shown before. A controller counts only while the service runs;
 * otherwise the service state and the starting flag choose the wording. Names and tooltips are
 * measured in UTF-16 units although the text is UTF-8.
 */
#include "tray/tray_presentation.h"

#include "text/unicode_white_space.h"

namespace kestal {
namespace {

constexpr const char* nobody_controlling = "Nobody is controlling this PC";

// UTF-16 units of the UTF-8 character that starts with this byte; 0 for a continuation byte.
std::size_t utf16_units(unsigned char lead) {
  // Counting lead bytes alone is enough: only four-byte characters, whose lead is 0xF0 or above,
  // need a surrogate pair.
  if ((lead & 0xC0) == 0x80) return 0;
  return lead >= 0xF0 ? 2 : 1;
}

struct StatusLine {
  const char* status;
  const char* tooltip;
};

StatusLine status_without_controller(const AppState& state) {
  switch (state.service_running) {
    case ServiceState::Running:
      return {"Kestal is running", "Kestal: running"};
    case ServiceState::NotRunning:
      if (state.starting) return {"Kestal is starting\u2026", "Kestal: starting"};
      return {"Kestal isn't running", "Kestal: not running"};
    case ServiceState::NotYetRead:
      if (state.starting) return {"Kestal is starting\u2026", "Kestal: starting"};
      return {"Kestal", "Kestal"};
  }
  // Reached only for a value outside the enumerators; the function still has to return something.
  return {"Kestal", "Kestal"};
}

}  // namespace

std::string display_name(const Controller& controller) {
  if (controller.person && !trim_unicode_white_space(*controller.person).empty()) {
    return *controller.person + " (" + controller.name + ")";
  }
  return controller.name;
}

std::string fit_units(std::string_view text, std::size_t limit) {
  std::size_t units = 0;
  // Measures the whole text first, so one that fits exactly is returned without an ellipsis.
  for (unsigned char byte : text) units += utf16_units(byte);
  if (units <= limit) return std::string(text);

  // Keep whole characters up to one unit short of the limit, leaving room for the ellipsis.
  std::size_t kept_units = 0;
  std::size_t end = 0;
  while (end < text.size()) {
    // Steps over the continuation bytes, so `end` moves by whole characters and the cut cannot
    // split one.
    std::size_t next = end + 1;
    while (next < text.size() && utf16_units(static_cast<unsigned char>(text[next])) == 0) ++next;
    const std::size_t char_units = utf16_units(static_cast<unsigned char>(text[end]));
    // The ellipsis takes the last unit. With limit 3, "a" and an emoji and "b" make 4 units: "a"
    // fits in the 2 kept, the emoji would make 3, and the result is "a" and the ellipsis. A limit
    // of 0 would wrap around here.
    if (kept_units + char_units > limit - 1) break;
    kept_units += char_units;
    end = next;
  }
  return std::string(text.substr(0, end)) + "\u2026";
}

std::string fit_tooltip(std::string_view text) { return fit_units(text, tooltip_limit); }

UpdateMenuEntry tray_update_entry(const AppState& state) {
  const bool running = state.service_running == ServiceState::Running;
  // While the service is not running, both a stored status and a finished sign-in copy are
  // ignored, so the entry falls back to its text for no status.
  return update_menu_entry(running ? state.update_status : std::nullopt, running && state.signin_copy_done);
}

TrayView tray_view(const AppState& state) {
  TrayView view;
  if (state.service_running == ServiceState::Running && state.controller) {
    const std::string display = display_name(*state.controller);
    if (state.controller->is_private) {
      view.status = "In use remotely by " + display + ", privately";
      view.tooltip = "Kestal: " + display + " is using this PC in privacy mode";
    } else {
      view.status = "Being controlled by " + display;
      view.tooltip = "Kestal: " + display + " is controlling this PC";
    }
    view.disconnect_text = "Disconnect " + display;
    view.disconnect_enabled = true;
  } else {
    const StatusLine line = status_without_controller(state);
    view.status = line.status;
    view.tooltip = line.tooltip;
    view.disconnect_text = nobody_controlling;
    view.disconnect_enabled = false;
  }
  // Applied after the branches because a long controller name can push the tooltip past the limit.
  view.tooltip = fit_tooltip(view.tooltip);

  // A state not yet read does not enable Start, as the service may turn out to be running.
  view.start_enabled = state.service_running == ServiceState::NotRunning && !state.starting;

  const UpdateMenuEntry entry = tray_update_entry(state);
  view.update_label = entry.label;
  // This relies on the order in which Kind is declared: only kinds after busy can be chosen, and
  // none while an update is in flight.
  view.update_enabled = entry.kind > UpdateMenuEntry::Kind::busy && !state.update_in_flight;
  return view;
}

void refresh_tray(const AppState& state) {
  if (!state.tray) return;
  // A tray that is present must hold an icon, since the pointer is followed without a check.
  TrayIcon& icon = *state.tray->icon;
  const TrayView view = tray_view(state);
  icon.set_item_text(TrayItem::status, view.status);
  icon.set_tooltip(view.tooltip);
  icon.set_item_text(TrayItem::disconnect, view.disconnect_text);
  icon.set_item_enabled(TrayItem::disconnect, view.disconnect_enabled);
  icon.set_item_enabled(TrayItem::start, view.start_enabled);
  icon.set_item_text(TrayItem::update, view.update_label);
  icon.set_item_enabled(TrayItem::update, view.update_enabled);
}

}  // namespace kestal
