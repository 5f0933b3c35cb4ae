/*
 * Queues each log line as a job that writes it to the shared target.
 */
#include "log/queued_log.h"

#include <string>

#include "ground/end_of_run.h"

namespace kestal {

QueuedLog::~QueuedLog() { work_.finish_by(std::chrono::steady_clock::now() + end_patience); }

void QueuedLog::write(std::string_view message) {
  // The job owns a copy, since the viewed text may be gone when it runs.
  work_.add([target = target_, line = std::string(message)] { target->write(line); });
}

}  // namespace kestal
