#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestal {

// What the event loop does when a web view's browser processes fail.
enum class FailureDecision { Reload, Recreate, Nothing, GiveUp };

// A window recovers from at most this many failures in any such span.
inline constexpr std::size_t max_recoveries = 3;
inline constexpr std::chrono::seconds recovery_window{60};

// The web view's process-failure kinds acted on.
inline constexpr std::uint32_t browser_process_exited = 0;
inline constexpr std::uint32_t render_process_exited = 1;
inline constexpr std::uint32_t render_process_unresponsive = 2;

inline constexpr std::string_view gave_up_caption = "Kestal's window stopped working";
inline constexpr std::string_view gave_up_text =
    "Its page keeps closing. Close this window and open Kestal again; Kestal itself and your PC's sessions keep "
    "running.";

// The decision's name as the app log writes it.
std::string_view failure_decision_name(FailureDecision decision);

// Decides for one failure of the kind the web view reported. Forgets failures a minute old or
// older, and remembers `now` when the window is reloaded or rebuilt.
FailureDecision decide_failure(std::int32_t kind, std::chrono::steady_clock::time_point now,
                               std::vector<std::chrono::steady_clock::time_point>& failures);

// "a WebView2 process failed (kind {kind}): {decision}"
std::string failure_log_line(std::int32_t kind, FailureDecision decision);

}  // namespace kestal
