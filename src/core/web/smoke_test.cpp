/*
 * Runs a series of checks through SmokeTestPorts and returns the exit code of the first one that
 * fails. The runtime, the icon and, where there is one, the local service are checked before a
 * hidden window gets a web view on the chosen address. The view's callbacks decide nothing
 * themselves: they post an event, or store an error and wake the loop, and the loop's handler
 * picks the exit code.
 */
#include "web/smoke_test.h"

#include <memory>
#include <string>

#include "web/page_load.h"

namespace kestal {

bool smoke_page_loaded(const LoadFinished& load, std::string_view expected) {
  // substr cuts the address to at most the length of the expected one, so a shorter address simply
  // compares unequal.
  return load_outcome(load) == LoadOutcome::Loaded && std::string_view(load.address).substr(0, expected.size()) == expected;
}

int run_smoke_test(SmokeTestPorts& ports, const SmokeTestSettings& settings) {
  auto version = ports.runtime_version();
  if (auto* error = std::get_if<WebViewError>(&version)) {
    ports.print("no WebView2 runtime: " + error->message);
    return smoke_exit::no_runtime;
  }
  ports.print("WebView2 runtime " + std::get<std::string>(version));

  if (!ports.has_icon_resource()) {
    ports.print("kestal-app.exe has no icon resource (build)");
    return smoke_exit::no_icon;
  }

  std::string address;
  if (ports.reach_only()) {
    // The closing slash ends the host name, so the prefix test in smoke_page_loaded cannot match a
    // longer host that merely begins with this one.
    address = "https://" + settings.web_app_host + "/";
  } else {
    const std::uint16_t port = ports.service_port();
    address = ports.web_app_url(port);
    if (!ports.check_health(port)) {
      ports.print("Kestal doesn't answer on port " + std::to_string(port));
      return smoke_exit::service_silent;
    }
  }

  auto window = ports.create_hidden_window();
  if (auto* error = std::get_if<WebViewError>(&window)) {
    ports.print("no window: " + error->message);
    return smoke_exit::no_window;
  }

  // A build that fails after it was started is only heard of from the loop.
  auto late_failure = std::make_shared<std::optional<WebViewError>>();
  WebViewSettings view;
  view.navigation_filter = [](std::string_view) { return NavigationDecision::Allow; };
  view.new_window = [](std::string_view) {};
  view.page_message = [](std::string_view) {};
  view.title_changed = [](std::string_view) {};
  // A load that fails or ends at another address posts nothing: the test keeps waiting for a later
  // load until the timer's event ends it.
  view.load_finished = [&ports, address](const LoadFinished& load) {
    if (smoke_page_loaded(load, address)) ports.post(event::SmokePageLoaded{});
  };
  view.build_failed = [&ports, late_failure](const WebViewError& error) {
    // Only the first error is kept. It is stored before the wake-up, because the handler looks for
    // it as soon as it is called.
    if (!*late_failure) *late_failure = error;
    ports.wake();
  };
  auto built = ports.build_web_view(std::get<WindowId>(window), std::move(view), WebAddress{address});
  if (auto* error = std::get_if<WebViewError>(&built)) {
    ports.print("no web view: " + error->message);
    return smoke_exit::no_window;
  }

  // Started only now, so the time spent on the earlier checks does not count towards the limit.
  ports.start_timer(settings.limit);
  return ports.run_loop([&](const ApplicationEvent* event) -> std::optional<int> {
    // This comes before the null test because a bare wake-up carries no event, and the stored
    // error is the reason for it. It also means that a failure wins over whatever event arrives
    // with it.
    if (*late_failure) {
      ports.print("no web view: " + (*late_failure)->message);
      return smoke_exit::no_window;
    }
    if (!event) return std::nullopt;
    if (std::holds_alternative<event::SmokePageLoaded>(*event)) {
      ports.print("the window loaded " + address);
      return smoke_exit::loaded;
    }
    if (std::holds_alternative<event::SmokeTimedOut>(*event)) {
      ports.print("the window didn't load " + address + " within " + std::to_string(settings.limit.count()) + "s");
      return smoke_exit::not_loaded;
    }
    return std::nullopt;
  });
}

}  // namespace kestal
