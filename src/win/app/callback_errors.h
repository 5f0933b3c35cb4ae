#pragma once
#include <exception>

namespace kestal::win {

// Nothing may unwind through the system's frames, so every function Windows or WebView2 calls
// catches everything at its edge and keeps the error here; the event loop rethrows it on the
// same thread once the system's call has returned, where it ends the process through the
// last-chance hook like any other internal error of the main thread. The first error wins.
void keep_callback_error(std::exception_ptr error);

// Throws the error a callback on this thread kept, if there is one.
void rethrow_callback_error();

}  // namespace kestal::win
