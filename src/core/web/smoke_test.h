#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ground/application_event.h"
#include "ground/web_view.h"

namespace kestal {

// Exit codes of the smoke test.
namespace smoke_exit {
inline constexpr int loaded = 0;
inline constexpr int not_loaded = 1;
inline constexpr int no_window = 2;
inline constexpr int no_runtime = 3;
inline constexpr int service_silent = 4;
inline constexpr int no_icon = 5;
}  // namespace smoke_exit

// What the smoke test reaches; the Windows run mode gives the real ones, tests give fakes.
class SmokeTestPorts {
 public:
  virtual ~SmokeTestPorts() = default;
  // One line of output; the line feed is added.
  virtual void print(std::string_view line) = 0;
  virtual std::variant<std::string, WebViewError> runtime_version() = 0;
  virtual bool has_icon_resource() = 0;
  virtual bool reach_only() = 0;
  virtual std::uint16_t service_port() = 0;
  // The local service's web app address on that port.
  virtual std::string web_app_url(std::uint16_t port) = 0;
  virtual bool check_health(std::uint16_t port) = 0;
  // A window titled "Kestal" that is never shown.
  virtual std::variant<WindowId, WebViewError> create_hidden_window() = 0;
  virtual BuiltWebView build_web_view(WindowId window, WebViewSettings settings, WebContent content) = 0;
  virtual void post(ApplicationEvent event) = 0;
  // Wakes the loop without an event, so that its handler looks again.
  virtual void wake() = 0;
  // A thread that sleeps this long and then posts SmokeTimedOut.
  virtual void start_timer(std::chrono::seconds limit) = 0;
  // Runs the event loop; the handler is called once per input, with the event or, for a bare
  // wake-up, nothing, and ends the loop by returning an exit code.
  virtual int run_loop(const std::function<std::optional<int>(const ApplicationEvent* event)>& handle) = 0;
};

struct SmokeTestSettings {
  std::string web_app_host;
  std::chrono::seconds limit{60};
};

// Checks without user interaction that the runtime is there, that the program has its icon,
// that the local service answers (unless this PC only reaches others) and that the page loads
// in a hidden window. Prints what it found and returns the exit code.
int run_smoke_test(SmokeTestPorts& ports, const SmokeTestSettings& settings);

// A finished load counts when the page arrived (an error page, a server's 404 among them, does
// not) and its address begins with the expected one
// (a redirect to another path of the same address still counts).
bool smoke_page_loaded(const LoadFinished& load, std::string_view expected);

}  // namespace kestal
