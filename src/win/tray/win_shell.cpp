#include "tray/win_shell.h"

#include <windows.h>

#include <shellapi.h>

#include "sys/wide_text.h"

namespace kestal::win {

void WinShell::open_in_browser(std::string_view address) {
  const std::wstring wide = to_wide(address);
  // The shell reports nothing useful about the browser it starts, so the result is not examined.
  ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace kestal::win
