#pragma once
#include "ground/app_ports.h"
#include "ground/event_queue.h"
#include "ground/local_requests.h"

namespace kestal {

// What a worker does with a request: asks the service and says what it answered.
LocalAnswer answer_local_request(const LocalRequest& request, LocalRequests& service);

// Starts a worker that asks the service and posts the answer back to the loop. When no thread
// can be started, or the worker fails inside, the request counts as failed: its empty answer is
// posted instead.
void ask_local_service(LocalService& local, const EventProxy& proxy, LocalRequest request);

}  // namespace kestal
