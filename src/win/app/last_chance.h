#pragma once
#include <functional>
#include <source_location>

namespace kestal::win {

// Exit code of a process ended by an internal error on its main thread.
inline constexpr int internal_error_exit_code = 101;

// Logs "panic: {description}" for errors nothing else caught: uncaught C++ exceptions that
// reach std::terminate and structured exceptions such as access violations. Installed before
// any window or thread exists.
void install_last_chance_hook();

// Logs the error in flight as a panic line. Called from a catch block.
void log_panic_in_flight(const char* where);

// Runs the main thread's work and returns its exit code; an error that escapes it (including
// one a window procedure kept for the event loop) is logged as a panic line and ends the run
// with internal_error_exit_code.
int run_main_thread(const std::function<int()>& body);

// Starts a detached thread whose internal errors are logged and end only that thread. The
// terminate hook is installed on the thread first, since some runtimes keep it per thread.
// A thread that cannot be started is itself an internal error of the caller.
void start_thread(const char* name, std::function<void()> body,
                  std::source_location started_at = std::source_location::current());

}  // namespace kestal::win
