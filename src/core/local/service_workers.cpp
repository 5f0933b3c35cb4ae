/*
 * Carries out the waits around the local service and reports each outcome as one event through the
 * poster. watch_start and run_quit block their caller while they poll check_health, with the clock
 * and sleep taken from WorkerTiming; the other two just turn a finished outcome into its event.
 */
#include "local/service_workers.h"

namespace kestal {

void watch_start(bool launched, const std::function<bool()>& check_health, const WorkerTiming& timing,
                 const EventPoster& post) {
  const auto deadline = timing.now() + start_watch_limit;
  if (!launched) {
    post(event::ServiceDidNotStart{});
    return;
  }
  for (;;) {
    // No health check starts once 45 seconds have passed, but one begun before that still counts
    // if it succeeds late.
    if (timing.now() >= deadline) {
      post(event::ServiceDidNotStart{});
      return;
    }
    if (check_health()) {
      post(event::ServiceRunning{true});
      return;
    }
    timing.sleep(start_watch_pause);
  }
}

void run_quit(const std::function<QuitOutcome()>& quit_service, const std::function<bool()>& check_health,
              const WorkerTiming& timing, const EventPoster& post) {
  const QuitOutcome outcome = quit_service();
  switch (outcome.kind) {
    case QuitOutcome::Kind::stopping: {
      const auto deadline = timing.now() + quit_watch_limit;
      while (check_health() && timing.now() < deadline) timing.sleep(quit_watch_pause);
      // Also reached when the 15 seconds run out while the service still answers.
      post(event::ServiceStopped{});
      return;
    }
    case QuitOutcome::Kind::not_running:
      post(event::ServiceStopped{});
      return;
    case QuitOutcome::Kind::failed:
      post(event::QuitFailed{outcome.message});
      return;
  }
}

void run_disconnect(const RequestOutcome& outcome, const EventPoster& post) {
  if (outcome.success) {
    post(event::ControlChanged{std::nullopt});
  } else {
    post(event::DisconnectFailed{outcome.message});
  }
}

void run_update_request(const RequestOutcome& outcome, const EventPoster& post) {
  post(event::UpdateRequestDone{outcome.success, outcome.message});
}

}  // namespace kestal
