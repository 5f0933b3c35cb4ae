#include "tray/win_shell.h"

#include <windows.h>

#include <shellapi.h>

#include <string>

#include "app/last_chance.h"
#include "ground/end_of_run.h"
#include "sys/com_apartment.h"
#include "sys/platform_calls.h"
#include "sys/process_environment.h"
#include "sys/wide_text.h"
#include "web/browser_fallback.h"
#include "web/win_program_starter.h"

namespace kestal::win {
namespace {

// The verb on the calling thread, which is in a COM apartment already.
class ShellVerb final : public Shell {
 public:
  void open_in_browser(std::string_view address) override {
    // Only http and https ever reach the shell, whose "open" would run any other kind of path.
    const auto checked = browser_address(address);
    if (!checked) return;
    const std::wstring wide = to_wide(*checked);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // The thread ends right after: the verb must finish handing the address on before it returns.
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = wide.c_str();
    info.nShow = SW_SHOWNORMAL;
    // The shell reports nothing useful about the browser it starts, so the result is not examined.
    platform::ShellExecuteExW(&info);
  }
  void open_as_app(std::string_view address) override {
    const ProcessEnvironment env;
    WinProgramStarter starter;
    kestal::open_as_app(address, env, starter, *this);
  }
};

}  // namespace

WinShell::WinShell()
    : openings_([](std::function<void()> opening) {
        start_thread("browser opening", [opening = std::move(opening)] {
          // The verb may hand the address on through COM.
          const ComApartment com;
          opening();
        });
      }) {}

WinShell::~WinShell() { openings_.finish_by(std::chrono::steady_clock::now() + end_patience); }

void WinShell::open_in_browser(std::string_view address) {
  // Refused at once, so that no thread starts for an address the shell must not see.
  if (!browser_address(address)) return;
  openings_.open([address = std::string(address)] { ShellVerb().open_in_browser(address); });
}

void WinShell::open_as_app(std::string_view address) {
  openings_.open([address = std::string(address)] { ShellVerb().open_as_app(address); });
}

}  // namespace kestal::win
