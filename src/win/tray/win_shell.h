#pragma once
#include <chrono>
#include <functional>
#include <memory>

#include "ground/app_ports.h"

namespace kestal::win {

// The Windows shell's "open" verb, which hands an address to the default browser, and Edge app
// windows. Either may take seconds (COM activation of the shell's handlers, a browser that
// starts), so each opening runs on a short-lived thread of its own with its own COM apartment:
// the loop thread, which the keyboard hook waits for on every key, returns at once. Nothing is
// reported back, as the verb reports nothing useful; a run that opens nothing never loads COM.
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

  // How long the end of the run waits for openings under way.
  static constexpr std::chrono::seconds patience_at_end{10};

 private:
  struct InFlight;
  void start_opening(const char* name, std::function<void()> open);

  std::shared_ptr<InFlight> in_flight_;
};

}  // namespace kestal::win
