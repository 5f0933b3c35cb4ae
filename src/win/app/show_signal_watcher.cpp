/*
 * Turns each setting of an event handle into a post to the loop, from a detached thread that waits
 * without a time limit.
 */
#include "app/show_signal_watcher.h"

#include <memory>

#include "app/last_chance.h"
#include "ground/internal_error.h"
#include "sys/unique_handle.h"

namespace kestal::win {

void start_show_signal_watcher(HANDLE show_signal, EventProxy proxy) {
  HANDLE copy = nullptr;
  const BOOL duplicated = ::DuplicateHandle(::GetCurrentProcess(), show_signal, ::GetCurrentProcess(), &copy,
                                            SYNCHRONIZE, FALSE, 0);
  check_invariant(duplicated != FALSE, "the show signal's handle could not be duplicated");
  // std::function takes only copyable callables, so the lambda shares the handle's owner instead
  // of holding it by move.
  auto signal = std::make_shared<UniqueHandle>(copy);
  start_thread("show-signal watcher", [signal, proxy = std::move(proxy)] {
    while (::WaitForSingleObject(signal->get(), INFINITE) == WAIT_OBJECT_0) {
      proxy.post(event::ShowMainWindow{});
    }
  });
}

}  // namespace kestal::win
