#include "log/queued_log.h"

#include <string>

namespace kestal {

void QueuedLog::write(std::string_view message) {
  work_.add([&target = target_, line = std::string(message)] { target.write(line); });
}

}  // namespace kestal
