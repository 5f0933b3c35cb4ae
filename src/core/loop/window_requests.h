#pragma once
#include "ground/app_ports.h"
#include "ground/app_state.h"
#include "loop/service_start.h"
#include "windows/window_scope.h"

namespace kestal {

// The windows' view of the loop's state and ports.
inline WindowScope window_scope(AppState& state, AppPorts& ports) {
  return WindowScope{state, ports.shared, ports.service.local, ports.windows};
}

// A window found the service not answering; the loop starts it, which also redraws the tray.
inline void start_if_needed(ServiceStart start, AppState& state, AppPorts& ports) {
  if (start == ServiceStart::Needed) start_service(state, ports.service);
}

}  // namespace kestal
