#pragma once
#include <chrono>
#include <functional>

#include "ground/application_event.h"
#include "ground/desk_records.h"
#include "ground/one_event_thread.h"

namespace kestal {

inline constexpr std::chrono::seconds start_watch_limit{45};
inline constexpr std::chrono::milliseconds start_watch_pause{500};
inline constexpr std::chrono::seconds quit_watch_limit{15};
inline constexpr std::chrono::milliseconds quit_watch_pause{300};

// Each worker's one event, as its thread ends: the one-event thread posts it.

// Watches a start of the local service: ServiceRunning(true) once it answers, or
// ServiceDidNotStart when the script host never launched or 45 seconds pass.
ApplicationEvent watch_start(bool launched, const std::function<bool()>& check_health, const WorkerTiming& timing);

// Asks the service to quit and, once it stops answering (15 seconds at most), ends with
// ServiceStopped; a refusal ends with QuitFailed and the message.
ApplicationEvent run_quit(const std::function<QuitOutcome()>& quit_service, const std::function<bool()>& check_health,
                          const WorkerTiming& timing);

// ControlChanged(none) when the service ended the control, else DisconnectFailed.
ApplicationEvent run_disconnect(const RequestOutcome& outcome);

// UpdateRequestDone with what the service said.
ApplicationEvent run_update_request(const RequestOutcome& outcome);

// What each worker posts when it fails inside the app, with the text a person reads.
inline ApplicationEvent start_watch_failed() { return event::ServiceDidNotStart{}; }
inline ApplicationEvent quit_failed() { return event::QuitFailed{worker_failed_text}; }
inline ApplicationEvent disconnect_failed() { return event::DisconnectFailed{worker_failed_text}; }
inline ApplicationEvent update_request_failed() { return event::UpdateRequestDone{false, worker_failed_text}; }

}  // namespace kestal
