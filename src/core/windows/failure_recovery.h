#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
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

// A page that stays busy is reported unresponsive again every few seconds for as long as it
// lasts; a report this soon after the last one is the same episode.
inline constexpr std::chrono::seconds unresponsive_repeat_gap{30};

// A page still reported unresponsive this long after its reload will not come back by itself:
// its window is rebuilt. Long enough for a heavy page to finish a slow script, short enough that
// a person does not give up on the window first.
inline constexpr std::chrono::seconds hung_page_rebuild_after{30};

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

// Whether a report only repeats an episode of unresponsiveness that was counted already. Notes
// the time of every unresponsive report in `last_busy`; a render or browser process that
// exited ends the episode, other kinds leave it as it is.
bool repeats_unresponsive(std::uint32_t kind, std::chrono::steady_clock::time_point now,
                          std::optional<std::chrono::steady_clock::time_point>& last_busy);

// A page that stayed unresponsive after its reload is rebuilt, counted as a recovery: "Recreate",
// or "GiveUp" when the window recovered three times within the minute already.
FailureDecision decide_still_unresponsive(std::chrono::steady_clock::time_point now,
                                          std::vector<std::chrono::steady_clock::time_point>& failures);

// "a WebView2 process failed (kind {kind}): {decision}"
std::string failure_log_line(std::int32_t kind, FailureDecision decision);

}  // namespace kestal
