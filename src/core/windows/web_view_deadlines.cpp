/*
 * Acts on the time limit for setting up a window's web view. The const query reports the earliest
 * deadline and changes nothing. The run pass first clears deadlines that are settled or passed,
 * then hands each overdue window's id to web_view_build_failed.
 */
#include "windows/web_view_deadlines.h"

#include <string>
#include <vector>

#include "web/standard_web_view.h"
#include "windows/web_view_recovery.h"

namespace kestal {
namespace {

template <class Visit>
void each_window(AppState& state, Visit visit) {
  if (state.main_window) visit(*state.main_window);
  for (WebWindow& window : state.pc_windows) visit(window);
}

}  // namespace

std::optional<std::chrono::steady_clock::time_point> next_web_view_deadline(const AppState& state) {
  std::optional<std::chrono::steady_clock::time_point> nearest;
  auto consider = [&](const WebWindow& window) {
    if (window.setup_deadline && (!nearest || *window.setup_deadline < *nearest)) nearest = window.setup_deadline;
  };
  if (state.main_window) consider(*state.main_window);
  for (const WebWindow& window : state.pc_windows) consider(window);
  return nearest;
}

ServiceStart run_web_view_deadlines(WindowScope& w) {
  const auto now = w.shared.clock.now();
  std::vector<WindowId> overdue;
  each_window(w.state, [&](WebWindow& window) {
    if (!window.setup_deadline) return;
    // With no web view, or with one past its setup, there is nothing left to wait for; a deadline
    // kept here would still be returned by next_web_view_deadline.
    if (!window.webview || !window.webview->being_set_up()) {
      window.setup_deadline.reset();
    } else if (now >= *window.setup_deadline) {
      // Cleared before the failure is handled, so one deadline reports a window once.
      window.setup_deadline.reset();
      overdue.push_back(window.id());
    }
  });
  // Each failure may drop or rebuild windows, so they are found again by their handles.
  ServiceStart start = ServiceStart::NotNeeded;
  for (const WindowId id : overdue) {
    const std::string error = web_view_not_ready(w.shared.constants.web_view_setup_limit);
    // One Needed is enough; a later NotNeeded doesn't undo it.
    if (web_view_build_failed(w, id, error) == ServiceStart::Needed) start = ServiceStart::Needed;
  }
  return start;
}

}  // namespace kestal
