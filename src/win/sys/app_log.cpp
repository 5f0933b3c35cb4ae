#include "sys/app_log.h"

#include <windows.h>

#include "log/app_log.h"
#include "sys/process_environment.h"

namespace kestal::win {

void app_log(std::string_view message) {
  const auto file = app_log_path(ProcessEnvironment{});
  if (!file) return;
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  const LocalTime local{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  append_app_log(file, system_log_files(), local, message);
}

}  // namespace kestal::win
