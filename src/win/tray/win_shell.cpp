#include "tray/win_shell.h"

#include <windows.h>

#include <shellapi.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "app/last_chance.h"
#include "sys/com_apartment.h"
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
    ::ShellExecuteExW(&info);
  }
  void open_as_app(std::string_view address) override {
    const ProcessEnvironment env;
    WinProgramStarter starter;
    kestal::open_as_app(address, env, starter, *this);
  }
};

}  // namespace

struct WinShell::InFlight {
  std::mutex mutex;
  std::condition_variable done;
  int openings = 0;
};

WinShell::WinShell() : in_flight_(std::make_shared<InFlight>()) {}

WinShell::~WinShell() {
  std::unique_lock lock(in_flight_->mutex);
  in_flight_->done.wait_for(lock, patience_at_end, [&] { return in_flight_->openings == 0; });
}

void WinShell::start_opening(const char* name, std::function<void()> open) {
  {
    const std::lock_guard lock(in_flight_->mutex);
    ++in_flight_->openings;
  }
  start_thread(name, [in_flight = in_flight_, open = std::move(open)] {
    // Counted out however the opening ends, an internal error included.
    struct Done {
      InFlight& in_flight;
      ~Done() {
        const std::lock_guard lock(in_flight.mutex);
        --in_flight.openings;
        in_flight.done.notify_all();
      }
    } done{*in_flight};
    // The verb may hand the address on through COM.
    const ComApartment com;
    open();
  });
}

void WinShell::open_in_browser(std::string_view address) {
  // Refused at once, so that no thread starts for an address the shell must not see.
  if (!browser_address(address)) return;
  start_opening("browser opening", [address = std::string(address)] { ShellVerb().open_in_browser(address); });
}

void WinShell::open_as_app(std::string_view address) {
  start_opening("browser app opening", [address = std::string(address)] { ShellVerb().open_as_app(address); });
}

}  // namespace kestal::win
