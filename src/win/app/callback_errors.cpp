#include "app/callback_errors.h"

#include <utility>

namespace kestal::win {
namespace {

// Per thread: a window's procedure runs on the thread that made the window.
thread_local std::exception_ptr kept;

}  // namespace

void keep_callback_error(std::exception_ptr error) {
  if (!kept) kept = std::move(error);
}

void rethrow_callback_error() {
  if (!kept) return;
  std::rethrow_exception(std::exchange(kept, nullptr));
}

}  // namespace kestal::win
