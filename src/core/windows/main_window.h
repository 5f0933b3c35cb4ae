#pragma once
#include <optional>
#include <string_view>

#include "ground/local_requests.h"
#include "windows/window_place.h"
#include "windows/window_scope.h"

namespace kestal {

namespace main_window_text {
inline constexpr std::string_view title = "Kestal";
inline constexpr std::string_view no_window = "no window ({e}); opening Kestal without it";
inline constexpr std::string_view no_reach_window = "no window ({e}); opening the web app in the browser";
inline constexpr std::string_view no_new_session =
    "Kestal restarted; no new session for its page (no key here, or none given)";
}  // namespace main_window_text

// A new main window's inner size when no stored place applies, in logical pixels.
inline constexpr double main_window_width = 1200;
inline constexpr double main_window_height = 820;

// Shows, restores and raises the main window, or makes one on the starting page; the web app
// replaces it once the service has answered with a ticket (asked at once when the service is
// known to run, after a health check when its state is not read yet). In reach-only mode the main window is a PC window on
// the public web app. When no window can be made the web app opens in a browser app window.
// `at` puts a rebuilt window where its predecessor was instead of at the stored place.
ServiceStart show_main_window(WindowScope& w, std::optional<WindowPlace> at = std::nullopt);

// The main window's web view failed after the window was made: the window goes and the web app
// opens outside, as when no window could be made at all.
ServiceStart main_window_build_failed(WindowScope& w, std::string_view error);

// "Link a phone…" and "Check connection…": the web app's page at `address` in the main window
// (a phone link waits for the web app when a local page shows), or in a browser app window when
// there is no main window.
ServiceStart open_phone_link(WindowScope& w, std::string_view address);
ServiceStart open_diagnose(WindowScope& w, std::string_view address);

// The main window's part of the service's state: the web app (or the phone link waiting for
// it, `phone_link_address`) replaces a local page once the service answers; the failure page
// replaces the starting page when it did not start; a restarted service's new local value is
// handed to the loaded web app.
void main_window_service_running(WindowScope& w, std::string_view phone_link_address);
void main_window_service_did_not_start(WindowScope& w);
void main_window_local_key_changed(WindowScope& w);

// The local service answered a request made for the main window or for an opening without one:
// the page it waited for loads, the outside opening goes ahead, or the service is to be
// started. An answer for a main window that has since closed or been rebuilt changes nothing,
// but for the start its opening owed; no answer starts the service once a quit is under way.
ServiceStart main_window_local_answer(WindowScope& w, const LocalAnswer& answer, std::string_view phone_link_address);

// A message of the main window's page: "retry" shows the starting page and asks for a start,
// "open:" routes its address.
ServiceStart main_window_page_message(WindowScope& w, std::string_view text);

// The user closed the main window, or the service stopped: its keys are released and its place
// saved before it goes.
void close_main_window(WindowScope& w);

}  // namespace kestal
