#pragma once
#include "ground/app_ports.h"
#include "ground/app_state.h"

namespace kestal {

// Brings the local service up unless a start is already under way: launches the start script
// and leaves the outcome to the start watcher's event.
void start_service(AppState& state, const ServicePorts& ports);

}  // namespace kestal
