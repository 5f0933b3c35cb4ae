#pragma once
#include <string>
#include <variant>
#include <vector>

#include "ground/web_view.h"

namespace kestal {

namespace web_request {
struct LoadAddress {
  std::string address;
};
struct LoadHtml {
  std::string html;
};
struct RunScript {
  std::string script;
};
struct Reload {};
}  // namespace web_request

using WebViewRequest =
    std::variant<web_request::LoadAddress, web_request::LoadHtml, web_request::RunScript, web_request::Reload>;

// What is asked of a web view while the platform is still building it, kept in the order it
// was asked and handed over once, when the web view is ready. A page to load (an address or
// HTML) drops what was kept before it: scripts and reloads for a page that never shows. After
// a failed build nothing is kept and every request fails with the build's reason.
class WebViewRequests {
 public:
  enum class Stage { Building, Ready, Failed };

  Stage stage() const { return stage_; }

  // Building: keeps the request (a page to load in place of what was kept) and returns true.
  // Ready: returns false, and the caller carries it out at once. Failed: returns false;
  // failure() says why.
  bool keep(WebViewRequest request);

  // Becomes ready and returns what was kept, oldest first.
  std::vector<WebViewRequest> become_ready();

  // The build failed: what was kept is dropped.
  void fail(WebViewError error);

  const WebViewError& failure() const { return failure_; }

 private:
  Stage stage_ = Stage::Building;
  std::vector<WebViewRequest> kept_;
  WebViewError failure_;
};

}  // namespace kestal
