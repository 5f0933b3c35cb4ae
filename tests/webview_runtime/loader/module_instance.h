// The loader DLL's own module handle, for its window classes.
#pragma once

#include <windows.h>

namespace kestal::webview_runtime {

inline HINSTANCE module_instance() {
  static const HINSTANCE instance = [] {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&module_instance), &module);
    return module;
  }();
  return instance;
}

}  // namespace kestal::webview_runtime
