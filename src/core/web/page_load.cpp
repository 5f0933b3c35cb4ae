#include "web/page_load.h"

namespace kestal {

LoadOutcome load_outcome(const LoadFinished& load) {
  // The platform's own verdict is not enough: a server's error answer with a body of its own
  // can arrive as a page.
  if (load.success) return load.http_status >= 400 ? LoadOutcome::ErrorPage : LoadOutcome::Loaded;
  return load.web_error == web_error_cancelled ? LoadOutcome::Cancelled : LoadOutcome::ErrorPage;
}

}  // namespace kestal
