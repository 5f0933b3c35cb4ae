#include "app/service_start.h"

namespace kestal {

void start_service(AppState& state, AppPorts& ports) {
  if (state.starting) return;
  state.starting = true;
  const bool launched = ports.service.launch_start_script();
  ports.service.start_watcher(launched);
}

}  // namespace kestal
