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
  bool started = false;
  try {
    started = local.start_worker([requests = local.requests(), proxy, request] {
      proxy.post(answer_local_request(request, *requests));
    });
  } catch (...) {
    // Out of memory for the worker's closure is a failed request too; nothing leaves the handler.
    started = false;
  }
  if (!started) proxy.post(LocalAnswer{std::move(request), false, std::nullopt});
}

}  // namespace kestal
