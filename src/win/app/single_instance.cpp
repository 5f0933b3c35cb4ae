#include "app/single_instance.h"

#include <thread>

namespace kestal::win {

InstanceClaim claim_single_instance(const wchar_t* name) {
  InstanceClaim claim;
  claim.mutex.reset(::CreateMutexW(nullptr, FALSE, name));
  if (claim.mutex && ::GetLastError() == ERROR_ALREADY_EXISTS) {
    claim.mutex.reset();
    claim.already_running = true;
  }
  return claim;
}

UniqueHandle create_show_signal(const wchar_t* name) { return UniqueHandle(::CreateEventW(nullptr, FALSE, FALSE, name)); }

bool signal_running_instance(const wchar_t* name, int attempts, std::chrono::milliseconds pause) {
  ::AllowSetForegroundWindow(ASFW_ANY);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    UniqueHandle signal(::OpenEventW(EVENT_MODIFY_STATE, FALSE, name));
    if (signal) {
      ::SetEvent(signal.get());
      return true;
    }
    // The running instance may still be starting and not have made its signal yet.
    std::this_thread::sleep_for(pause);
  }
  return false;
}

}  // namespace kestal::win
