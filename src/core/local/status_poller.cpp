/*
 * Polls a StatusSource and turns what changed since the previous pass into events for the main
 * loop. The loop in run_status_poller alternates pass() with a sleep until an event cannot be
 * posted. Each pass checks health first; the key, update status and controller are asked for only
 * while the service runs, and going down clears the last two.
 */
#include "local/status_poller.h"

#include <utility>

namespace kestal {

StatusPoller::StatusPoller(StatusSource& source, EventPoster post, std::atomic<bool>& refresh_requested)
    : source_(source), post_(std::move(post)), refresh_requested_(refresh_requested) {
  // The key present at construction is the baseline, so the first pass does not report it as
  // changed.
  last_key_ = source_.local_key();
}

bool StatusPoller::pass() {
  const bool running = source_.check_health();
  const Reading reading = running ? Reading::running : Reading::not_running;
  const Reading previous = last_reading_;
  // The first pass posts whichever way the check went, because none matches neither outcome.
  if (previous == Reading::none || reading != previous) {
    if (!post_(event::ServiceRunning{running})) return false;
  }
  last_reading_ = reading;

  if (running) {
    if (auto key = source_.local_key()) {
      // A first key is stored silently, and a missing key leaves the old one in place for the next
      // comparison.
      if (!last_key_) {
        last_key_ = std::move(key);
      } else if (*key != *last_key_) {
        last_key_ = std::move(key);
        if (!post_(event::LocalKeyChanged{})) return false;
      }
    }
    // Reading and clearing in one step keeps a request that arrives just afterwards for the next
    // pass.
    const bool refresh = refresh_requested_.exchange(false);
    const bool in_progress =
        last_status_ && (last_status_->state == "installing" || last_status_->state == "downloading");
    // With a cycle of 12 and a 5-second pause, a quiet service is asked about once a minute.
    const bool ask = previous != Reading::running || refresh || pass_counter_ == 0 || in_progress;
    // Reusing the old status when not asking makes the comparison below find no change.
    std::optional<UpdateStatus> status = ask ? source_.get_update_status() : last_status_;
    pass_counter_ = (pass_counter_ + 1) % status_pass_cycle;
    if (status != last_status_) {
      last_status_ = status;
      if (!post_(event::UpdateStatusChanged{std::move(status)})) return false;
    }
    std::optional<Controller> controller = source_.get_control();
    if (controller != last_controller_) {
      last_controller_ = controller;
      if (!post_(event::ControlChanged{std::move(controller)})) return false;
    }
  } else {
    // A refresh asked for while the service is down has nothing to refresh.
    refresh_requested_.exchange(false);
    pass_counter_ = (pass_counter_ + 1) % status_pass_cycle;
    if (last_status_) {
      last_status_.reset();
      if (!post_(event::UpdateStatusChanged{std::nullopt})) return false;
    }
    if (last_controller_) {
      last_controller_.reset();
      if (!post_(event::ControlChanged{std::nullopt})) return false;
    }
  }
  return true;
}

void run_status_poller(StatusSource& source, EventPoster post, std::atomic<bool>& refresh_requested,
                       const std::function<void(std::chrono::milliseconds)>& sleep) {
  StatusPoller poller(source, std::move(post), refresh_requested);
  while (poller.pass()) sleep(status_pass_pause);
}

}  // namespace kestal
