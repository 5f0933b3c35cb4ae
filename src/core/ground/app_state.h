#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ground/desk_records.h"
#include "ground/event_queue.h"
#include "ground/tray_menu.h"
#include "ground/web_window.h"

namespace kestal {

class WebContext;  // the shared web view context on the user data folder

enum class ServiceState { NotYetRead, Running, NotRunning };

// The main thread's state. Only the main-loop handler changes it.
struct AppState {
  EventProxy proxy;
  std::string main_url;
  std::vector<WebWindow> pc_windows;
  std::shared_ptr<WebContext> web_context;
  std::optional<WebWindow> main_window;
  std::optional<TrayMenu> tray;
  std::optional<Controller> controller;
  std::optional<UpdateStatus> update_status;
  std::vector<WindowId> dirty_windows;
  // Windows whose "stopped working" box is up now.
  std::vector<WindowId> give_up_boxes;
  std::optional<std::chrono::steady_clock::time_point> place_save_deadline;
  std::uint16_t port = 9091;
  bool reach_only = false;
  bool starting = false;
  bool quitting = false;
  bool link_pending = false;
  bool update_in_flight = false;
  bool signin_copy_done = false;
  ServiceState service_running = ServiceState::NotYetRead;

  std::optional<WindowId> main_window_id() const {
    if (!main_window) return std::nullopt;
    return main_window->id();
  }
};

}  // namespace kestal
