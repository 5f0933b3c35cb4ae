/*
 * Answers the StatusSource interface by forwarding each override to the namespace-level function
 * of the same name, handing over the stored service or only its environment. The kestal::
 * qualifier matters: without it the name would find the member itself.
 */
#pragma once
#include "local/desk_api.h"
#include "local/local_key.h"
#include "local/status_poller.h"

namespace kestal {

// The status poller's questions, answered by the local service.
class DeskStatusSource final : public StatusSource {
 public:
  explicit DeskStatusSource(DeskService service) : service_(service) {}
  bool check_health() override { return kestal::check_health(service_); }
  std::optional<std::string> local_key() override { return kestal::local_key(service_.env); }
  std::optional<UpdateStatus> get_update_status() override { return kestal::get_update_status(service_); }
  std::optional<Controller> get_control() override { return kestal::get_control(service_); }

 private:
  DeskService service_;
};

}  // namespace kestal
