#pragma once
#include <memory>

#include "ground/app_ports.h"
#include "ground/event_queue.h"
#include "tray/signin_screen_copy.h"

namespace kestal::win {

// Runs the sign-in screen copy on a thread of its own, which posts one SigninCopyDone. The
// thread shares the runner, so the runner must outlive the main loop's locals.
class WinSigninCopyWorker final : public SigninCopyWorker {
 public:
  WinSigninCopyWorker(EventProxy proxy, std::shared_ptr<ElevatedRunner> runner)
      : proxy_(std::move(proxy)), runner_(std::move(runner)) {}

  void start_signin_copy_worker() override;

 private:
  EventProxy proxy_;
  std::shared_ptr<ElevatedRunner> runner_;
};

}  // namespace kestal::win
