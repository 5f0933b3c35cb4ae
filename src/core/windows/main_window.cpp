#include "windows/main_window.h"

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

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

// The main window on the local service's web app or on a local page; the error when the
// window or its web view cannot be made.
std::variant<WebWindow, std::string> make_main_window(WindowScope& w, bool service_answers,
                                                      const std::optional<WindowPlace>& at) {
  // The window shows the theme's ground until its page paints, so a dark window never flashes white.
  const Rgba ground = w.ports.theme.web_view_ground();
  auto made = w.ports.desktop.create_window(main_window_attributes(w, at, ground));
  if (auto* error = std::get_if<WindowError>(&made)) return error->message;
  if (!w.state.web_context) return std::string("no web view context");
  WebContent content = service_answers ? WebContent{WebAddress{w.local.url_with_ticket(w.state.main_url)}}
                                       : WebContent{WebHtml{starting_page()}};
  auto built = build_web_window(*w.state.web_context, std::move(std::get<std::unique_ptr<NativeWindow>>(made)),
                                std::move(content), w.state.proxy, w.shared.log, ground,
                                w.shared.constants.web_app_host, main_handlers(w),
                                w.shared.clock.now() + w.shared.constants.web_view_setup_limit);
  if (auto* error = std::get_if<WebViewError>(&built)) return error->message;
  auto window = std::move(std::get<WebWindow>(built));
  window.on_service_page = service_answers;
  return window;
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
  w.shared.shell.open_as_app(w.local.url_with_ticket(w.state.main_url));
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

// A tray command's page of the web app: in the main window when the web app is loaded there,
// in a browser app window when no main window could be made. Returns whether it was shown.
bool show_web_app_page(WindowScope& w, std::string_view address) {
  if (!w.state.main_window) {
    w.shared.shell.open_as_app(w.local.url_with_ticket(address));
    return true;
  }
  if (!w.state.main_window->on_service_page) return false;
  (void)w.state.main_window->webview->load_address(w.local.url_with_ticket(address));
  return true;
}

}  // namespace

ServiceStart show_main_window(WindowScope& w, std::optional<WindowPlace> at) {
  if (w.state.main_window) {
    w.state.main_window->window->show_and_raise();
    return ServiceStart::NotNeeded;
  }
  if (w.state.reach_only) return show_reach_only_window(w, at);

  const bool service_answers = w.state.service_running == ServiceState::NotYetRead
                                   ? w.local.check_health()
                                   : w.state.service_running == ServiceState::Running;
  auto made = make_main_window(w, service_answers, at);
  if (auto* error = std::get_if<std::string>(&made)) {
    open_main_without_window(w, *error);
  } else {
    w.state.main_window = std::move(std::get<WebWindow>(made));
  }
  return service_answers ? ServiceStart::NotNeeded : ServiceStart::Needed;
}

ServiceStart main_window_build_failed(WindowScope& w, std::string_view error) {
  auto& main = w.state.main_window;
  if (!main) return ServiceStart::NotNeeded;
  const bool service_page = main->on_service_page;
  w.ports.keys.window_closed(main->id());
  main.reset();
  open_main_without_window(w, error);
  // A window made on the starting page asked for a start then; asking again changes nothing.
  return w.state.reach_only || service_page ? ServiceStart::NotNeeded : ServiceStart::Needed;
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
  main->on_service_page = true;
  const std::string address = w.state.link_pending ? std::string(phone_link_address) : w.state.main_url;
  w.state.link_pending = false;
  (void)main->webview->load_address(w.local.url_with_ticket(address));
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
  const auto value = w.local.claim_local();
  if (!value) {
    w.shared.log.write(main_window_text::no_new_session);
    return;
  }
  (void)main->webview->run_script(local_value_script(*value));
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
