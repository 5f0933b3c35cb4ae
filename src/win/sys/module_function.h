#pragma once
#include <windows.h>

namespace kestal::win {

// A function a loaded module exports, as the pointer type the caller names; null when there is
// no module or it lacks the function. The cast goes through void*, as a function's address
// from GetProcAddress must.
template <class Fn>
Fn module_function(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

}  // namespace kestal::win
