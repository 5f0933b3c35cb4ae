#pragma once
#include "ground/app_ports.h"
#include "ground/app_state.h"

namespace kestal {

// Brings the local service up unless a start is already under way: the start watcher's thread
// launches the start script and posts the outcome as ServiceRunning or ServiceDidNotStart.
void start_service(AppState& state, const ServicePorts& ports);

}  // namespace kestal
