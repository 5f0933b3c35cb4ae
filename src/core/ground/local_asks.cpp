#include "ground/local_asks.h"

#include <utility>

namespace kestal {

LocalAnswer answer_local_request(const LocalRequest& request, LocalRequests& service) {
  LocalAnswer answer{request, false, std::nullopt};
  switch (request.ask) {
    case LocalRequest::Ask::Health:
      answer.healthy = service.check_health();
      break;
    case LocalRequest::Ask::Ticket:
      answer.value = service.page_ticket();
      break;
    case LocalRequest::Ask::Claim:
      answer.value = service.claim_local();
      break;
  }
  return answer;
}

void ask_local_service(LocalService& local, const EventProxy& proxy, LocalRequest request) {
  LocalAnswer failed{request, false, std::nullopt};
  std::function<std::optional<WorkerOutcome>()> ask;
  try {
    ask = [requests = local.requests(), request = std::move(request)]() -> std::optional<WorkerOutcome> {
      return answer_local_request(request, *requests);
    };
  } catch (...) {
    // Out of memory for the worker's closure is a failed request too; nothing leaves the handler.
    proxy.post(std::move(failed));
    return;
  }
  start_one_event_thread(local.worker_threads(), "local service request", proxy, std::move(ask), std::move(failed));
}

}  // namespace kestal
