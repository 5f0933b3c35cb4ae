#include "web/web_view_requests.h"

#include <utility>

namespace kestal {

bool WebViewRequests::keep(WebViewRequest request) {
  if (stage_ != Stage::Building) return false;
  kept_.push_back(std::move(request));
  return true;
}

std::vector<WebViewRequest> WebViewRequests::become_ready() {
  if (stage_ != Stage::Building) return {};
  stage_ = Stage::Ready;
  return std::exchange(kept_, {});
}

void WebViewRequests::fail(WebViewError error) {
  stage_ = Stage::Failed;
  kept_.clear();
  failure_ = std::move(error);
}

}  // namespace kestal
