#pragma once
#include <chrono>
#include <optional>

#include "ground/app_state.h"
#include "windows/window_scope.h"

namespace kestal {

// The nearest instant by which a window's web view must be ready; none while every web view is
// ready (or has failed).
std::optional<std::chrono::steady_clock::time_point> next_web_view_deadline(const AppState& state);

// Web views that became ready keep no deadline; a window whose web view is still being set up
// at its deadline takes the path of a web view that failed late (its log line, its fallback),
// and its web view, dropped with it, closes whatever the platform hands over afterwards. A main
// window that fell back may need the service started.
ServiceStart run_web_view_deadlines(WindowScope& w);

}  // namespace kestal
