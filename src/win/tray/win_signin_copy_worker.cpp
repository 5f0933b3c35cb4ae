#include "tray/win_signin_copy_worker.h"

#include "app/last_chance.h"
#include "sys/com_apartment.h"
#include "sys/exe_dir.h"
#include "sys/process_environment.h"

namespace kestal::win {

void WinSigninCopyWorker::start_signin_copy_worker() {
  start_thread("sign-in screen copy worker", [proxy = proxy_, runner = runner_] {
    // The shell's "runas" verb may be served by COM objects.
    const ComApartment com;
    const ProcessEnvironment env;
    proxy.post(event::SigninCopyDone{update_signin_screen(env, exe_dir(), *runner)});
  });
}

}  // namespace kestal::win
