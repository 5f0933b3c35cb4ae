#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "ground/app_ports.h"
#include "ground/app_state.h"
#include "ground/web_window.h"
#include "windows/window_addresses.h"
#include "windows/window_place.h"

namespace kestal {

// Everything the main window and the PC windows are handled with: the main thread's state and
// the ports they reach the desktop, the local service and the place files through.
struct WindowScope {
  AppState& state;
  SharedPorts& shared;
  LocalService& local;
  WindowPorts& ports;

  AddressHosts hosts() const {
    return {state.port, shared.constants.web_app_host, shared.constants.account_host};
  }
};

// Whether a window operation left the local service to be started; only the loop can start it,
// since a start also redraws the tray.
enum class ServiceStart { NotNeeded, Needed };

// "{e}" in a log line replaced by the error.
std::string with_error(std::string_view line, std::string_view error);

// `route_open` for an address a page wants opened: a PC window or the browser, posted.
void post_route(const EventProxy& proxy, std::string_view address, std::string_view web_app_host);

// The main window or the PC window with this handle; null when none has it.
WebWindow* find_window(AppState& state, WindowId id);

// The window's attributes at a place: its inner size, outer position and maximized state.
void apply_place(WindowAttributes& attributes, const WindowPlace& place);

}  // namespace kestal
