/*
 * Makes the wrapped web context on the first build and passes builds on to it.
 */
#include "web/lazy_web_context.h"

#include <utility>

namespace kestal {

BuiltWebView LazyWebContext::build(WindowId window, WebViewSettings settings, WebContent content) {
  // exchange empties make_ before the factory runs, so it is tried only once: if it returns null
  // or throws, later builds get the error below.
  if (!made_ && make_) made_ = std::exchange(make_, nullptr)();
  if (!made_) return WebViewError{"the web view context couldn't be made"};
  return made_->build(window, std::move(settings), std::move(content));
}

}  // namespace kestal
