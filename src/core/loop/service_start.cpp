/*
 * Starts the local service, with state.starting as the guard against a second start.
 */
#include "loop/service_start.h"

#include "tray/tray_presentation.h"

namespace kestal {

void start_service(AppState& state, const ServicePorts& ports) {
  if (state.starting) return;
  state.starting = true;
  refresh_tray(state);
  const bool launched = ports.local.launch_start_script();
  // Started even after a failed launch, since `starting` stays set until an event reports the
  // outcome.
  ports.local.start_watcher(launched);
}

}  // namespace kestal
