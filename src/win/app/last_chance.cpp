#include "app/last_chance.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>
#include <thread>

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

void start_thread(const char* name, std::function<void()> body, std::source_location started_at) {
  std::string where = std::string("thread ") + name + " started at " + started_at.file_name() + ":" +
                      std::to_string(started_at.line());
  std::thread([body = std::move(body), where = std::move(where)] {
    std::set_terminate(on_terminate);
    try {
      body();
    } catch (...) {
      log_panic_in_flight(where.c_str());
    }
  }).detach();
}

}  // namespace kestal::win
