#pragma once
#include <chrono>
#include <functional>

#include "ground/desk_records.h"
#include "local/status_poller.h"

namespace kestal {

// The clock and the sleep of a worker, so tests can run its waits in no time.
struct WorkerTiming {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};

inline constexpr std::chrono::seconds start_watch_limit{45};
inline constexpr std::chrono::milliseconds start_watch_pause{500};
inline constexpr std::chrono::seconds quit_watch_limit{15};
inline constexpr std::chrono::milliseconds quit_watch_pause{300};

// Watches a start of the local service: posts ServiceRunning(true) once it answers, or
// ServiceDidNotStart when the script host never launched or 45 seconds pass.
void watch_start(bool launched, const std::function<bool()>& check_health, const WorkerTiming& timing,
                 const EventPoster& post);

// Asks the service to quit and, once it stops answering (15 seconds at most), posts
// ServiceStopped; a refusal posts QuitFailed with the message.
void run_quit(const std::function<QuitOutcome()>& quit_service, const std::function<bool()>& check_health,
              const WorkerTiming& timing, const EventPoster& post);

// Posts ControlChanged(none) when the service ended the control, else DisconnectFailed.
void run_disconnect(const RequestOutcome& outcome, const EventPoster& post);

// Posts UpdateRequestDone with what the service said.
void run_update_request(const RequestOutcome& outcome, const EventPoster& post);

}  // namespace kestal
