#include "app/last_chance.h"

#include <windows.h>

#include <process.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <system_error>

#include "ground/internal_error.h"
#include "sys/app_log.h"
#include "sys/platform_calls.h"

namespace kestal::win {
namespace {

void on_terminate() {
  app_log(panic_line(describe_error(std::current_exception())));
  ::TerminateProcess(::GetCurrentProcess(), internal_error_exit_code);
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
  char text[128];
  std::snprintf(text, sizeof text, "unhandled exception 0x%08lx at address %p",
                static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                info->ExceptionRecord->ExceptionAddress);
  app_log(panic_line(text));
  // Passes the exception on, so that the system's usual crash handling still follows the log line.
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void install_last_chance_hook() {
  std::set_terminate(on_terminate);
  platform::SetUnhandledExceptionFilter(on_unhandled_exception);
}

void log_panic_in_flight(const char* where) {
  app_log(panic_line(describe_error(std::current_exception()) + " (" + where + ")"));
}

int run_main_thread(const std::function<int()>& body) {
  try {
    return body();
  } catch (...) {
    log_panic_in_flight("main thread");
    return internal_error_exit_code;
  }
}

namespace {

struct ThreadStart {
  std::function<void()> body;
  std::string where;
};

unsigned __stdcall run_thread(void* argument) {
  const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
  std::set_terminate(on_terminate);
  try {
    start->body();
  } catch (...) {
    log_panic_in_flight(start->where.c_str());
  }
  return 0;
}

}  // namespace

void start_thread(const char* name, std::function<void()> body, std::source_location started_at) {
  auto start = std::make_unique<ThreadStart>(ThreadStart{
      std::move(body),
      std::string("thread ") + name + " started at " + started_at.file_name() + ":" + std::to_string(started_at.line())});
  // The C runtime's own thread start, not std::thread: under load, a detached std::thread of
  // MinGW's pthread layer was seen to start with a dangling argument and crash at once.
  const std::uintptr_t thread = ::_beginthreadex(nullptr, 0, run_thread, start.get(), 0, nullptr);
  if (thread == 0) throw std::system_error(errno, std::generic_category(), "a thread could not be started");
  start.release();  // the thread owns it now
  ::CloseHandle(reinterpret_cast<HANDLE>(thread));
}

}  // namespace kestal::win
