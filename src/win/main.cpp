// The program's entry point: chooses the run mode and hands over to it.
#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/console_output.h"
#include "app/last_chance.h"
#include "app/startup.h"
#include "build_constants.h"
#include "loop/run_mode.h"
#include "sys/wide_text.h"
#include "web/smoke_test_mode.h"
#ifdef KESTAL_BENCH_FIRST_WAIT
#include "first_wait_signal.h"
#endif
#ifdef KESTAL_RECORD_TASKBAR
#include "taskbar_recorder.h"
#endif
#ifdef KESTAL_RECORD_PLATFORM_CALLS
#include "platform_call_recorder.h"
#endif

namespace {

std::vector<std::string> process_arguments() {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) return args;
  for (int k = 0; k < count; ++k) args.push_back(kestal::win::to_utf8(wide[k]));
  ::LocalFree(wide);
  return args;
}

#ifndef KESTAL_WEB_VIEW_SETUP_SECONDS
#define KESTAL_WEB_VIEW_SETUP_SECONDS 60
#endif
#ifndef KESTAL_UPDATE_CHECK_SECONDS
#define KESTAL_UPDATE_CHECK_SECONDS 30
#endif

kestal::AppConstants build_constants() {
  return {KESTAL_VERSION,       KESTAL_WEB_APP_HOST, KESTAL_ACCOUNT_HOST, KESTAL_SITE,
          KESTAL_DOWNLOAD_SITE, KESTAL_UPDATE_KEY,   KESTAL_SUMS_TAG,     std::chrono::seconds{KESTAL_WEB_VIEW_SETUP_SECONDS},
          std::chrono::seconds{KESTAL_UPDATE_CHECK_SECONDS}};
}

#ifndef KESTAL_SMOKE_TEST_SECONDS
#define KESTAL_SMOKE_TEST_SECONDS 60
#endif

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
#ifdef KESTAL_RECORD_PLATFORM_CALLS
  // A test build writes down its title bar and restart calls, in every run mode, so that a mode
  // that must make none is seen making none.
  kestal::test::record_platform_calls();
#endif
  const auto args = process_arguments();
  const auto choice = kestal::choose_run_mode(args);
  const auto constants = build_constants();
  switch (choice.mode) {
    case kestal::RunChoice::Mode::PrintVersion:
      kestal::win::write_to_caller(kestal::version_line(constants.version));
      return 0;
    case kestal::RunChoice::Mode::SmokeTest:
      try {
        return kestal::win::run_smoke_test_mode(constants, std::chrono::seconds{KESTAL_SMOKE_TEST_SECONDS});
      } catch (...) {
        kestal::win::log_panic_in_flight("smoke test");
        return kestal::win::internal_error_exit_code;
      }
    case kestal::RunChoice::Mode::Normal:
      break;
  }
#ifdef KESTAL_RECORD_TASKBAR
  // The update test's build writes down its taskbar calls, since Wine draws no taskbar.
  kestal::test::record_taskbar_calls();
#endif
#ifdef KESTAL_BENCH_FIRST_WAIT
  // The benchmark-only build tells the start benchmark when its loop first waits.
  return kestal::win::run_main_thread(
      [&] { return kestal::win::run_normal(choice.background, constants, kestal::bench::signal_first_wait); });
#else
  return kestal::win::run_main_thread([&] { return kestal::win::run_normal(choice.background, constants); });
#endif
}
