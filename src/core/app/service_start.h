#pragma once
#include "app/app_ports.h"
#include "app/app_state.h"

namespace kestal {

// Brings the local service up unless a start is already under way: launches the start script
// and leaves the outcome to the start watcher's event.
void start_service(AppState& state, AppPorts& ports);

}  // namespace kestal
