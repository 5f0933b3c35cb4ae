#pragma once
#include <cstdint>

#include "ground/app_ports.h"
#include "ground/event_queue.h"

namespace kestal::win {

// The local service on this PC: health checks over loopback, the start script through the
// script host, and the one-shot workers, each on a thread of its own that posts one event.
class WinLocalService final : public LocalService {
 public:
  WinLocalService(std::uint16_t port, EventProxy proxy) : port_(port), proxy_(std::move(proxy)) {}

  bool check_health() override;
  bool launch_start_script() override;
  void start_watcher(bool launched) override;
  void start_quit_worker() override;
  void start_disconnect_worker(const Controller& controller) override;
  void start_update_request_worker() override;
  std::string url_with_ticket(std::string_view address) override;
  std::optional<std::string> claim_local() override;
  std::optional<std::string> output_log_path() override;

 private:
  std::uint16_t port_;
  EventProxy proxy_;
};

// The status poller for the whole run, on a thread of its own.
void start_status_poller(std::uint16_t port, EventProxy proxy);

}  // namespace kestal::win
