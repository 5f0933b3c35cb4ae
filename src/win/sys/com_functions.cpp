#include "sys/com_functions.h"

namespace kestal::win {
namespace {

struct ComFunctions {
  HRESULT(WINAPI* initialize)(LPVOID, DWORD) = nullptr;
  void(WINAPI* uninitialize)() = nullptr;
  void(WINAPI* task_free)(LPVOID) = nullptr;
};

template <class Fn>
void find(HMODULE module, const char* name, Fn& function) {
  function = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

const ComFunctions& com_functions() {
  // Loaded once and kept for the whole run, as an import would be.
  static const ComFunctions functions = [] {
    ComFunctions found;
    if (HMODULE ole = ::LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
      find(ole, "CoInitializeEx", found.initialize);
      find(ole, "CoUninitialize", found.uninitialize);
      find(ole, "CoTaskMemFree", found.task_free);
    }
    return found;
  }();
  return functions;
}

}  // namespace

HRESULT com_initialize(DWORD flags) {
  const auto& com = com_functions();
  return com.initialize ? com.initialize(nullptr, flags) : HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
}

void com_uninitialize() {
  if (const auto& com = com_functions(); com.uninitialize) com.uninitialize();
}

void com_task_free(void* memory) {
  if (!memory) return;
  if (const auto& com = com_functions(); com.task_free) com.task_free(memory);
}

}  // namespace kestal::win
