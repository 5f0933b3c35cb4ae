#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ground/app_ports.h"
#include "ground/event_queue.h"

namespace kestal::win {

// The requests that wait on the local service over loopback, with the key read afresh for each,
// and the start script's launch.
class WinLocalRequests final : public LocalRequests {
 public:
  explicit WinLocalRequests(std::uint16_t port) : port_(port) {}

  bool check_health() override;
  std::optional<std::string> page_ticket() override;
  std::optional<std::string> claim_local() override;
  bool launch_start_script() override;

 private:
  std::uint16_t port_;
};

// The local service on this PC: the start script through the script host, and the one-shot
// workers, each on a thread of its own that posts one input.
class WinLocalService final : public LocalService {
 public:
  WinLocalService(std::uint16_t port, EventProxy proxy)
      : port_(port), proxy_(std::move(proxy)), requests_(std::make_shared<WinLocalRequests>(port)) {}

  void start_quit_worker() override;
  void start_disconnect_worker(const Controller& controller) override;
  void start_update_request_worker() override;
  std::shared_ptr<LocalRequests> requests() override { return requests_; }
  const WorkerThreads& worker_threads() override;
  WorkerTiming worker_timing() override;
  std::optional<std::string> output_log_path() override;

 private:
  std::uint16_t port_;
  EventProxy proxy_;
  std::shared_ptr<WinLocalRequests> requests_;
};

// The status poller for the whole run, on a thread of its own.
void start_status_poller(std::uint16_t port, EventProxy proxy);

}  // namespace kestal::win
