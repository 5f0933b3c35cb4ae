#include "tray/win_shell.h"

#include <windows.h>

#include <shellapi.h>

#include "sys/process_environment.h"
#include "sys/wide_text.h"
#include "web/win_program_starter.h"
#include "web/browser_fallback.h"

namespace kestal::win {

void WinShell::open_in_browser(std::string_view address) {
  // Only http and https ever reach the shell, whose "open" would run any other kind of path.
  const auto checked = browser_address(address);
  if (!checked) return;
  const std::wstring wide = to_wide(*checked);
  if (!apartment_) apartment_.emplace();
  // The shell reports nothing useful about the browser it starts, so the result is not examined.
  ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void WinShell::open_as_app(std::string_view address) {
  const ProcessEnvironment env;
  WinProgramStarter starter;
  kestal::open_as_app(address, env, starter, *this);
}

}  // namespace kestal::win
