/*
 * Reads one environment variable into a buffer that is enlarged until the value fits, then
 * converts it to UTF-8.
 */
#include "sys/process_environment.h"

#include <windows.h>

#include "sys/wide_text.h"

namespace kestal::win {

std::optional<std::string> ProcessEnvironment::get(std::string_view name) const {
  const std::wstring wide_name = to_wide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      // A variable set to nothing also gives 0, so the error code, cleared before the call, tells
      // it from an unset one.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return to_utf8(value);
    }
    value.resize(n);  // n counts the terminating zero when the buffer was too small
  }
}

}  // namespace kestal::win
