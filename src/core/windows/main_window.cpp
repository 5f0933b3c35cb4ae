#include "windows/main_window.h"

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "ground/local_asks.h"
#include "web/local_pages.h"
#include "web/standard_web_view.h"
#include "windows/page_messages.h"
#include "windows/pc_windows.h"
#include "windows/place_store.h"

namespace kestal {
namespace {

WindowKindHandlers main_handlers(const WindowScope& w) {
  WindowKindHandlers kind;
  kind.navigation_filter = [proxy = w.state.proxy, hosts = w.hosts()](std::string_view address) {
    auto outcome = main_navigation_filter(address, hosts);
    if (outcome.also) std::visit([&](auto& open) { proxy.post(std::move(open)); }, *outcome.also);
    return outcome.decision;
  };
  kind.page_message = [proxy = w.state.proxy](std::string_view text) {
    proxy.post(event::PageMessage{std::string(text)});
  };
  kind.own_page = [hosts = w.hosts()](std::string_view address) { return is_main_page_address(address, hosts); };
  return kind;
}

WindowAttributes main_window_attributes(WindowScope& w, const std::optional<WindowPlace>& at, Rgba ground) {
  WindowAttributes attributes;
  attributes.background = ground;
  attributes.title = std::string(main_window_text::title);
  attributes.inner_width = main_window_width;
  attributes.inner_height = main_window_height;
  attributes.min_inner_width = min_place_width;
  attributes.min_inner_height = min_place_height;
  std::optional<WindowPlace> place = at ? at : w.ports.places.read_main_place();
  if (place && place_fits(*place, w.ports.desktop.monitors())) apply_place(attributes, *place);
  return attributes;
}

// The main window on the starting page; the error when the window or its web view cannot be
// made. The web app replaces the page once the service has answered with a ticket.
std::variant<WebWindow, std::string> make_main_window(WindowScope& w, const std::optional<WindowPlace>& at) {
  // The window shows the theme's ground until its page paints, so a dark window never flashes white.
  const Rgba ground = w.ports.theme.web_view_ground();
  auto made = w.ports.desktop.create_window(main_window_attributes(w, at, ground));
  if (auto* error = std::get_if<WindowError>(&made)) return error->message;
  if (!w.state.web_context) return std::string("no web view context");
  auto built = build_web_window(*w.state.web_context, std::move(std::get<std::unique_ptr<NativeWindow>>(made)),
                                WebContent{WebHtml{starting_page()}}, w.state.proxy, w.shared.log, ground,
                                w.shared.constants.web_app_host, main_handlers(w),
                                w.shared.clock.now() + w.shared.constants.web_view_setup_limit);
  if (auto* error = std::get_if<WebViewError>(&built)) return error->message;
  auto window = std::move(std::get<WebWindow>(built));
  window.on_service_page = false;
  return window;
}

void ask_for_main_window(WindowScope& w, LocalRequest::Ask ask) {
  ask_local_service(w.local, w.state.proxy,
                    LocalRequest{ask, LocalRequest::For::MainWindow, w.state.main_asks.window, {}});
}

void ask_without_window(WindowScope& w, LocalRequest::Ask ask, std::string_view address = {}) {
  ask_local_service(w.local, w.state.proxy, LocalRequest{ask, LocalRequest::For::NoWindow, 0, std::string(address)});
}

// The main window goes over to the web app at `address`: a ticket is asked for, or the one on
// its way brings this page instead of the one it was asked for.
void load_web_app(WindowScope& w, std::string address) {
  auto& asks = w.state.main_asks;
  w.state.main_window->on_service_page = true;
  asks.page = std::move(address);
  if (asks.ticket) return;
  asks.ticket = true;
  ask_for_main_window(w, LocalRequest::Ask::Ticket);
}

// The service answers: the web app replaces the local page, on the tray page chosen while that
// was not known yet, else on the phone link waiting for it, else on its start.
void replace_local_page(WindowScope& w, std::string_view phone_link_address) {
  auto& asks = w.state.main_asks;
  std::string address = asks.page_if_up   ? *asks.page_if_up
                        : w.state.link_pending ? std::string(phone_link_address)
                                               : w.state.main_url;
  asks.page_if_up.reset();
  w.state.link_pending = false;
  load_web_app(w, std::move(address));
}

bool answer_for_main_window(const WindowScope& w, const LocalRequest& request) {
  return request.for_ == LocalRequest::For::MainWindow && w.state.main_window &&
         request.main_window == w.state.main_asks.window;
}

// No main window could be made: the web app opens outside, in a browser app window with a
// ticket, or in the default browser when this PC only reaches others.
void open_main_without_window(WindowScope& w, std::string_view error) {
  if (w.state.reach_only) {
    w.shared.log.write(with_error(main_window_text::no_reach_window, error));
    w.shared.shell.open_in_browser(w.state.main_url);
    return;
  }
  w.shared.log.write(with_error(main_window_text::no_window, error));
  ask_without_window(w, LocalRequest::Ask::Ticket, w.state.main_url);
}

ServiceStart show_reach_only_window(WindowScope& w, const std::optional<WindowPlace>& at) {
  auto made = create_pc_window(w, w.state.main_url, at);
  if (auto* error = std::get_if<std::string>(&made)) {
    open_main_without_window(w, *error);
    return ServiceStart::NotNeeded;
  }
  w.state.main_window = std::move(std::get<WebWindow>(made));
  return ServiceStart::NotNeeded;
}

// A tray command's page of the web app: in the main window when the web app is loaded there
// (or on its way), in a browser app window when no main window could be made, and kept for the
// answer while the window waits to hear whether the service answers. Returns whether it was
// shown or is on its way.
bool show_web_app_page(WindowScope& w, std::string_view address) {
  if (!w.state.main_window) {
    ask_without_window(w, LocalRequest::Ask::Ticket, address);
    return true;
  }
  if (!w.state.main_window->on_service_page) {
    if (w.state.main_asks.health) w.state.main_asks.page_if_up = std::string(address);
    return false;
  }
  load_web_app(w, std::string(address));
  return true;
}

}  // namespace

ServiceStart show_main_window(WindowScope& w, std::optional<WindowPlace> at) {
  if (w.state.main_window) {
    w.state.main_window->window->show_and_raise();
    return ServiceStart::NotNeeded;
  }
  if (w.state.reach_only) return show_reach_only_window(w, at);

  const ServiceState service = w.state.service_running;
  auto made = make_main_window(w, at);
  if (auto* error = std::get_if<std::string>(&made)) {
    open_main_without_window(w, *error);
    if (service != ServiceState::NotYetRead) return service == ServiceState::Running ? ServiceStart::NotNeeded : ServiceStart::Needed;
    // Whether the service must be started is left to its answer, which takes over the start an
    // earlier window's open question still owed.
    w.state.main_asks.health = false;
    ask_without_window(w, LocalRequest::Ask::Health);
    return ServiceStart::NotNeeded;
  }
  w.state.main_window = std::move(std::get<WebWindow>(made));
  const std::uint64_t number = w.state.main_asks.window + 1;
  w.state.main_asks = MainWindowAsks{};
  w.state.main_asks.window = number;
  switch (service) {
    case ServiceState::Running:
      load_web_app(w, w.state.main_url);
      return ServiceStart::NotNeeded;
    case ServiceState::NotRunning:
      return ServiceStart::Needed;
    case ServiceState::NotYetRead:
      w.state.main_asks.health = true;
      ask_for_main_window(w, LocalRequest::Ask::Health);
      return ServiceStart::NotNeeded;
  }
  return ServiceStart::NotNeeded;
}

ServiceStart main_window_build_failed(WindowScope& w, std::string_view error) {
  auto& main = w.state.main_window;
  if (!main) return ServiceStart::NotNeeded;
  const bool service_page = main->on_service_page;
  const bool health_open = w.state.main_asks.health;
  w.ports.keys.window_closed(main->id());
  main.reset();
  open_main_without_window(w, error);
  if (w.state.reach_only || service_page) return ServiceStart::NotNeeded;
  // The window's question stays open: its answer makes the start the window owes.
  if (health_open) return ServiceStart::NotNeeded;
  // A window made on the starting page asked for a start then; asking again changes nothing.
  return ServiceStart::Needed;
}

ServiceStart open_phone_link(WindowScope& w, std::string_view address) {
  const ServiceStart start = show_main_window(w);
  if (!show_web_app_page(w, address)) w.state.link_pending = true;
  return start;
}

ServiceStart open_diagnose(WindowScope& w, std::string_view address) {
  const ServiceStart start = show_main_window(w);
  show_web_app_page(w, address);
  return start;
}

void main_window_service_running(WindowScope& w, std::string_view phone_link_address) {
  auto& main = w.state.main_window;
  if (!main || main->on_service_page) return;
  replace_local_page(w, phone_link_address);
}

void main_window_service_did_not_start(WindowScope& w) {
  auto& main = w.state.main_window;
  if (!main || main->on_service_page) return;
  (void)main->webview->load_html(failure_page(w.local.output_log_path(), w.shared.constants.site));
}

void main_window_local_key_changed(WindowScope& w) {
  auto& main = w.state.main_window;
  if (!main || !main->on_service_page) return;
  // The page that last arrived, not the web view's address: an error page keeps the address
  // it failed on, and must not get the value.
  if (!main->loaded_page || !is_local_address(*main->loaded_page, w.state.port)) return;
  auto& asks = w.state.main_asks;
  // One claim at a time; the key changed again, so the one on its way may come too early.
  if (asks.claim) {
    asks.claim_again = true;
    return;
  }
  asks.claim = true;
  ask_for_main_window(w, LocalRequest::Ask::Claim);
}

namespace {

// The service did not answer a health check: it is started unless the poller has seen it up
// since, or the person confirmed a quit while the check was on its way.
ServiceStart start_owed(const AppState& state) {
  if (state.quitting || state.service_running == ServiceState::Running) return ServiceStart::NotNeeded;
  return ServiceStart::Needed;
}

// The answer to the question the latest main window asked as it opened. The start its opening
// owes is made on a no even when the window has gone since; a window made after it asked (or
// decided) for itself.
ServiceStart main_window_health(WindowScope& w, const LocalAnswer& answer, std::string_view phone_link_address) {
  auto& asks = w.state.main_asks;
  if (answer.request.main_window != asks.window || !asks.health) return ServiceStart::NotNeeded;
  asks.health = false;
  if (answer.healthy) {
    if (w.state.main_window && !w.state.main_window->on_service_page) replace_local_page(w, phone_link_address);
    return ServiceStart::NotNeeded;
  }
  asks.page_if_up.reset();
  return start_owed(w.state);
}

ServiceStart main_window_answer(WindowScope& w, const LocalAnswer& answer, std::string_view phone_link_address) {
  if (answer.request.ask == LocalRequest::Ask::Health) return main_window_health(w, answer, phone_link_address);
  if (!answer_for_main_window(w, answer.request)) return ServiceStart::NotNeeded;
  auto& main = *w.state.main_window;
  auto& asks = w.state.main_asks;
  switch (answer.request.ask) {
    case LocalRequest::Ask::Health:  // answered above, whether or not the window is still there
      return ServiceStart::NotNeeded;
    case LocalRequest::Ask::Ticket:
      asks.ticket = false;
      (void)main.webview->load_address(address_with_ticket(asks.page, answer.value));
      return ServiceStart::NotNeeded;
    case LocalRequest::Ask::Claim:
      asks.claim = false;
      if (asks.claim_again) {
        asks.claim_again = false;
        asks.claim = true;
        ask_for_main_window(w, LocalRequest::Ask::Claim);
        return ServiceStart::NotNeeded;
      }
      // The page may have moved on while the service answered; the value is for the web app only.
      if (!main.on_service_page || !main.loaded_page || !is_local_address(*main.loaded_page, w.state.port)) {
        return ServiceStart::NotNeeded;
      }
      if (!answer.value) {
        w.shared.log.write(main_window_text::no_new_session);
        return ServiceStart::NotNeeded;
      }
      (void)main.webview->run_script(local_value_script(*answer.value));
      return ServiceStart::NotNeeded;
  }
  return ServiceStart::NotNeeded;
}

}  // namespace

ServiceStart main_window_local_answer(WindowScope& w, const LocalAnswer& answer, std::string_view phone_link_address) {
  if (answer.request.for_ == LocalRequest::For::MainWindow) return main_window_answer(w, answer, phone_link_address);
  if (answer.request.for_ != LocalRequest::For::NoWindow) return ServiceStart::NotNeeded;
  if (answer.request.ask == LocalRequest::Ask::Ticket) {
    w.shared.shell.open_as_app(address_with_ticket(answer.request.address, answer.value));
    return ServiceStart::NotNeeded;
  }
  if (answer.request.ask != LocalRequest::Ask::Health || answer.healthy) return ServiceStart::NotNeeded;
  return start_owed(w.state);
}

ServiceStart main_window_page_message(WindowScope& w, std::string_view text) {
  return std::visit(
      [&](auto&& message) {
        using Message = std::decay_t<decltype(message)>;
        if constexpr (std::is_same_v<Message, page_message::Retry>) {
          if (w.state.main_window) (void)w.state.main_window->webview->load_html(starting_page());
          return ServiceStart::Needed;
        } else if constexpr (std::is_same_v<Message, page_message::Open>) {
          post_route(w.state.proxy, message.address, w.shared.constants.web_app_host);
        }
        return ServiceStart::NotNeeded;
      },
      read_main_page_message(text));
}

void close_main_window(WindowScope& w) {
  auto& main = w.state.main_window;
  if (!main) return;
  w.ports.keys.window_closed(main->id());
  w.ports.places.save_main_place(main->window->geometry());
  main.reset();
}

}  // namespace kestal
