/*
 * Opens the event named in the environment and sets it, returning silently if either step fails.
 */
#include "first_wait_signal.h"

#include <windows.h>

#include "sys/unique_handle.h"

namespace kestal::bench {

void signal_first_wait() {
  wchar_t name[MAX_PATH];
  const DWORD length = ::GetEnvironmentVariableW(L"KESTAL_BENCH_FIRST_WAIT_EVENT", name, MAX_PATH);
  // MAX_PATH or more means the name did not fit.
  if (length == 0 || length >= MAX_PATH) return;
  const win::UniqueHandle event(::OpenEventW(EVENT_MODIFY_STATE, FALSE, name));
  if (event) ::SetEvent(event.get());
}

}  // namespace kestal::bench
