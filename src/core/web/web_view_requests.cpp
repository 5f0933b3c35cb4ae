#include "web/web_view_requests.h"

#include <utility>

namespace kestal {

bool WebViewRequests::keep(WebViewRequest request) {
  if (stage_ != Stage::Building) return false;
  // A page asked for while building replaces whatever was meant for the page before it, which
  // nobody would see: the window's first navigation is then straight to the page it wants.
  const bool new_page = std::holds_alternative<web_request::LoadAddress>(request) ||
                        std::holds_alternative<web_request::LoadHtml>(request);
  if (new_page) kept_.clear();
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
