#include "local/service_workers.h"

namespace kestal {

ApplicationEvent watch_start(bool launched, const std::function<bool()>& check_health, const WorkerTiming& timing) {
  const auto deadline = timing.now() + start_watch_limit;
  if (!launched) return event::ServiceDidNotStart{};
  for (;;) {
    if (timing.now() >= deadline) return event::ServiceDidNotStart{};
    if (check_health()) return event::ServiceRunning{true};
    timing.sleep(start_watch_pause);
  }
}

ApplicationEvent run_quit(const std::function<QuitOutcome()>& quit_service, const std::function<bool()>& check_health,
                          const WorkerTiming& timing) {
  const QuitOutcome outcome = quit_service();
  switch (outcome.kind) {
    case QuitOutcome::Kind::stopping: {
      const auto deadline = timing.now() + quit_watch_limit;
      while (check_health() && timing.now() < deadline) timing.sleep(quit_watch_pause);
      return event::ServiceStopped{};
    }
    case QuitOutcome::Kind::not_running:
      return event::ServiceStopped{};
    case QuitOutcome::Kind::failed:
      return event::QuitFailed{outcome.message};
  }
  return event::QuitFailed{worker_failed_text};
}

ApplicationEvent run_disconnect(const RequestOutcome& outcome) {
  if (outcome.success) return event::ControlChanged{std::nullopt};
  return event::DisconnectFailed{outcome.message};
}

ApplicationEvent run_update_request(const RequestOutcome& outcome) {
  return event::UpdateRequestDone{outcome.success, outcome.message};
}

}  // namespace kestal
