#include "ground/one_event_thread.h"

#include <exception>
#include <string>
#include <utility>

#include "ground/internal_error.h"

namespace kestal {
namespace {

void post_outcome(const EventProxy& proxy, std::optional<WorkerOutcome> outcome) {
  if (!outcome) return;
  std::visit([&](auto& input) { proxy.post(std::move(input)); }, *outcome);
}

}  // namespace

bool start_one_event_thread(const WorkerThreads& threads, const char* name, const EventProxy& proxy,
                            std::function<std::optional<WorkerOutcome>()> body, std::optional<WorkerOutcome> failure,
                            std::source_location started_at) noexcept {
  bool started = false;
  try {
    std::string where = std::string("thread ") + name + " started at " + started_at.file_name() + ":" +
                        std::to_string(started_at.line());
    // The thread gets a copy of the failure, so that the one posted here when no thread starts is whole.
    started = threads.start(name, [log = threads.log, proxy, body = std::move(body), failure, where = std::move(where)]() mutable {
      std::optional<WorkerOutcome> outcome;
      try {
        outcome = body();
      } catch (...) {
        try {
          log(panic_line(describe_error(std::current_exception()) + " (" + where + ")"));
        } catch (...) {
          // A line that cannot be written still leaves the failure to be posted.
        }
        outcome = std::move(failure);
      }
      post_outcome(proxy, std::move(outcome));
    });
  } catch (...) {
    // Out of memory for the thread's closure is a thread that did not start.
    started = false;
  }
  if (!started) {
    try {
      post_outcome(proxy, std::move(failure));
    } catch (...) {
      // Nothing is left to tell the loop with; the caller's handler must not end for it.
    }
  }
  return started;
}

}  // namespace kestal
