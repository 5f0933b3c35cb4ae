#include "app/single_instance.h"

#include <thread>

#include "sys/platform_calls.h"

namespace kestal::win {

InstanceClaim claim_single_instance(const wchar_t* name) {
  InstanceClaim claim;
  claim.mutex.reset(::CreateMutexW(nullptr, FALSE, name));
  // CreateMutexW succeeds on an existing mutex too, so only the last error tells the first start
  // from a later one.
  const DWORD error = ::GetLastError();
  if (claim.mutex) {
    claim.outcome = error == ERROR_ALREADY_EXISTS ? InstanceMutex::AlreadyExists : InstanceMutex::Created;
  } else {
    claim.outcome = error == ERROR_ACCESS_DENIED ? InstanceMutex::AccessDenied : InstanceMutex::Failed;
  }
  // A named mutex exists while any handle to it is open, so a later start must not keep one that
  // could outlast the first instance.
  if (claim.outcome != InstanceMutex::Created) claim.mutex.reset();
  return claim;
}

UniqueHandle create_show_signal(const wchar_t* name) { return UniqueHandle(::CreateEventW(nullptr, FALSE, FALSE, name)); }

ShowSignalOpen signal_running_instance(const wchar_t* name, int attempts, std::chrono::milliseconds pause) {
  platform::AllowSetForegroundWindow(ASFW_ANY);
  ShowSignalOpen outcome = ShowSignalOpen::Failed;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    UniqueHandle signal(::OpenEventW(EVENT_MODIFY_STATE, FALSE, name));
    if (signal) {
      outcome = ShowSignalOpen::Opened;
    } else {
      outcome = ::GetLastError() == ERROR_ACCESS_DENIED ? ShowSignalOpen::AccessDenied : ShowSignalOpen::Failed;
    }
    switch (after_show_signal_open(outcome)) {
      case ShowSignalStep::Set:
        ::SetEvent(signal.get());
        return outcome;
      case ShowSignalStep::GiveUp:
        return outcome;
      case ShowSignalStep::TryAgain:
        // The running instance may still be starting and not have made its signal yet.
        std::this_thread::sleep_for(pause);
        break;
    }
  }
  return outcome;
}

}  // namespace kestal::win
