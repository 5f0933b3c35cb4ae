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

// What the main window waits for from the local service. Each main window made gets the next
// number and starts with nothing asked, so that an answer for an earlier one is dropped.
struct MainWindowAsks {
  std::uint64_t window = 0;
  // Whether the service answers, asked as the window opened before the service's state was read.
  bool health = false;
  // A tray page chosen while that question is open, shown if the answer is yes.
  std::optional<std::string> page_if_up;
  // A ticket for `page`, the web app page the window loads once the ticket comes.
  bool ticket = false;
  std::string page;
  // A fresh local value; `claim_again` when the key changed again while it was on its way.
  bool claim = false;
  bool claim_again = false;
};

// The main thread's state. Only the main-loop handler changes it.
struct AppState {
  EventProxy proxy;
  std::string main_url;
  std::vector<WebWindow> pc_windows;
  std::shared_ptr<WebContext> web_context;
  std::optional<WebWindow> main_window;
  MainWindowAsks main_asks;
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
