/*
 * Ignores calls while a start is marked as under way, and tells the watcher even of a failed
 * launch.
 */
#include "app/service_start.h"

#include "tray/tray_presentation.h"

namespace kestal {

void start_service(AppState& state, AppPorts& ports) {
  if (state.starting) return;
  state.starting = true;
  refresh_tray(state);
  const bool launched = ports.service.launch_start_script();
  ports.service.start_watcher(launched);
}

}  // namespace kestal
