#include "loop/service_start.h"

#include "local/service_workers.h"
#include "tray/tray_presentation.h"

namespace kestal {

void start_service(AppState& state, const ServicePorts& ports) {
  if (state.starting) return;
  state.starting = true;
  refresh_tray(state);
  // The launch is the start watcher's first step, on its thread: a process start may take
  // seconds where a virus scanner looks at each, and the loop thread must not wait.
  start_one_event_thread(
      ports.local.worker_threads(), "start watcher", state.proxy,
      [requests = ports.local.requests(), timing = ports.local.worker_timing()]() -> std::optional<WorkerOutcome> {
        const bool launched = requests->launch_start_script();
        return watch_start(launched, [&] { return requests->check_health(); }, timing);
      },
      start_watch_failed());
}

}  // namespace kestal
