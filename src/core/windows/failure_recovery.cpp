/*
 * Decides how a window recovers from a failed web view process and words the log line for it. The
 * caller owns the state, a list of recovery times and the time of the last unresponsive report,
 * and passes it in on each call.
 */
#include "windows/failure_recovery.h"

namespace kestal {

std::string_view failure_decision_name(FailureDecision decision) {
  switch (decision) {
    case FailureDecision::Reload: return "Reload";
    case FailureDecision::Recreate: return "Recreate";
    case FailureDecision::Nothing: return "Nothing";
    case FailureDecision::GiveUp: return "GiveUp";
  }
  return "Nothing";
}

FailureDecision decide_failure(std::int32_t kind, std::chrono::steady_clock::time_point now,
                               std::vector<std::chrono::steady_clock::time_point>& failures) {
  // Kinds beyond these (a GPU or utility process, say) leave the page itself running.
  const auto unsigned_kind = static_cast<std::uint32_t>(kind);
  // A negative kind turns into a huge unsigned number, so it lands here too. The list stays
  // untouched.
  if (unsigned_kind > render_process_unresponsive) return FailureDecision::Nothing;
  std::erase_if(failures, [&](auto failed) { return now - failed >= recovery_window; });
  // With recoveries at 0, 20 and 40 s, a failure at 50 s gives up and isn't recorded; one at 60 s
  // recovers, since the first has just dropped out.
  if (failures.size() >= max_recoveries) return FailureDecision::GiveUp;
  failures.push_back(now);
  return unsigned_kind == browser_process_exited ? FailureDecision::Recreate : FailureDecision::Reload;
}

FailureDecision decide_still_unresponsive(std::chrono::steady_clock::time_point now,
                                          std::vector<std::chrono::steady_clock::time_point>& failures) {
  return decide_failure(static_cast<std::int32_t>(browser_process_exited), now, failures);
}

bool repeats_unresponsive(std::uint32_t kind, std::chrono::steady_clock::time_point now,
                          std::optional<std::chrono::steady_clock::time_point>& last_busy) {
  if (kind == browser_process_exited || kind == render_process_exited) last_busy.reset();
  if (kind != render_process_unresponsive) return false;
  const bool repeat = last_busy && now - *last_busy < unresponsive_repeat_gap;
  // The gap runs from the latest report, not the first: reports at 0, 20 and 45 s are one episode.
  last_busy = now;
  return repeat;
}

std::string failure_log_line(std::int32_t kind, FailureDecision decision) {
  return "a WebView2 process failed (kind " + std::to_string(kind) + "): " +
         std::string(failure_decision_name(decision));
}

}  // namespace kestal
