#pragma once
#include <chrono>
#include <functional>
#include <memory>

#include "ground/app_ports.h"
#include "web/browser_openings.h"

namespace kestal::win {

// The Windows shell's "open" verb, which hands an address to the default browser, and Edge app
// windows. Either may take seconds (COM activation of the shell's handlers, a browser that
// starts), so each opening runs on a short-lived thread of its own with its own COM apartment:
// the loop thread, which the keyboard hook waits for on every key, returns at once. A few run at
// once and the rest wait their turn; an opening whose thread cannot be started fails as the
// verb may, without a word. Nothing is reported back, as the verb reports nothing useful; a run
// that opens nothing never loads COM.
class WinShell final : public Shell {
 public:
  WinShell();
  // Waits a little for openings still under way, so that an address given just before the run
  // ends still reaches the browser.
  ~WinShell() override;
  WinShell(const WinShell&) = delete;
  WinShell& operator=(const WinShell&) = delete;

  void open_in_browser(std::string_view address) override;
  void open_as_app(std::string_view address) override;

  // The run is ending: waits for the openings until the deadline, or an earlier one given before.
  bool finish_by(std::chrono::steady_clock::time_point deadline) { return openings_.finish_by(deadline); }

 private:
  BrowserOpenings openings_;
};

}  // namespace kestal::win
