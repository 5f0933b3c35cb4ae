#include "tray/win_signin_copy_worker.h"

#include "app/worker_threads.h"
#include "sys/com_apartment.h"
#include "sys/exe_dir.h"
#include "sys/process_environment.h"

namespace kestal::win {

void WinSigninCopyWorker::start_signin_copy_worker() {
  start_one_event_thread(
      worker_threads(), "sign-in screen copy worker", proxy_,
      [runner = runner_]() -> std::optional<WorkerOutcome> {
        // The shell's "runas" verb may be served by COM objects.
        const ComApartment com;
        const ProcessEnvironment env;
        return event::SigninCopyDone{update_signin_screen(env, exe_dir(), *runner)};
      },
      event::SigninCopyDone{{SigninCopyOutcome::Kind::Failed, worker_failed_text}});
}

}  // namespace kestal::win
