#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <source_location>
#include <variant>

#include "ground/application_event.h"
#include "ground/event_queue.h"

namespace kestal {

// What a one-shot worker tells the loop as it ends.
using WorkerOutcome = std::variant<ApplicationEvent, LocalAnswer>;

// The text a person reads when a worker failed inside the app itself; the panic line in the app
// log says what went wrong.
inline constexpr const char* worker_failed_text = "Something went wrong inside the Kestal app. Try again.";

// How the platform runs the threads of one-shot workers. Both are copied into each thread, so a
// worker that outlives the loop still holds what it calls.
struct WorkerThreads {
  // Runs `work` on a new thread of its own, never joined; false when no thread could be started.
  std::function<bool(const char* name, std::function<void()> work)> start;
  // Appends a line to the app log; called on the worker's thread.
  std::function<void(std::string_view line)> log;
};

// The clock and the sleep of a worker, so tests can run its waits in no time.
struct WorkerTiming {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};

// Starts a thread that posts exactly one event, whatever happens: the one its body returns, or
// `failure` when the body throws (once the panic line is in the log) or when no thread could be
// started (then at once, on the caller's thread). Only a worker that nothing in the loop waits
// for may end with none. Never throws; returns whether a thread was started.
bool start_one_event_thread(const WorkerThreads& threads, const char* name, const EventProxy& proxy,
                            std::function<std::optional<WorkerOutcome>()> body, std::optional<WorkerOutcome> failure,
                            std::source_location started_at = std::source_location::current()) noexcept;

}  // namespace kestal
