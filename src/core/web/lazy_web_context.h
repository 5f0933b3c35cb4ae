#pragma once
#include <functional>
#include <memory>

#include "ground/web_view.h"

namespace kestal {

// A web context made when the first web view is built. Making the platform's context starts
// its browser, which a start at sign-in with the tray alone should not pay for.
class LazyWebContext final : public WebContext {
 public:
  using Make = std::function<std::shared_ptr<WebContext>()>;
  explicit LazyWebContext(Make make) : make_(std::move(make)) {}

  BuiltWebView build(WindowId window, WebViewSettings settings, WebContent content) override;

 private:
  Make make_;
  std::shared_ptr<WebContext> made_;
};

}  // namespace kestal
