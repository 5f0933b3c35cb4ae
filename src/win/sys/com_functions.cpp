#include "sys/com_functions.h"

#include <objbase.h>

#include "sys/module_function.h"

namespace kestal::win {
namespace {

struct ComFunctions {
  decltype(&::CoInitializeEx) initialize = nullptr;
  decltype(&::CoUninitialize) uninitialize = nullptr;
  decltype(&::CoTaskMemFree) task_free = nullptr;
  decltype(&::CoCreateInstance) create_instance = nullptr;
  decltype(&::CoTaskMemAlloc) task_alloc = nullptr;
};

const ComFunctions& com_functions() {
  // Loaded once and kept for the whole run, as an import would be.
  static const ComFunctions functions = [] {
    const HMODULE ole = ::LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return ComFunctions{
        module_function<decltype(&::CoInitializeEx)>(ole, "CoInitializeEx"),
        module_function<decltype(&::CoUninitialize)>(ole, "CoUninitialize"),
        module_function<decltype(&::CoTaskMemFree)>(ole, "CoTaskMemFree"),
        module_function<decltype(&::CoCreateInstance)>(ole, "CoCreateInstance"),
        module_function<decltype(&::CoTaskMemAlloc)>(ole, "CoTaskMemAlloc"),
    };
  }();
  return functions;
}

}  // namespace

HRESULT com_initialize(DWORD flags) {
  const auto& com = com_functions();
  return com.initialize ? com.initialize(nullptr, flags) : HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
}

HRESULT com_create_instance(REFCLSID type, DWORD context, REFIID interface_id, void** object) {
  const auto& com = com_functions();
  if (!com.create_instance) {
    *object = nullptr;
    return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  }
  return com.create_instance(type, nullptr, context, interface_id, object);
}

void com_uninitialize() {
  if (const auto& com = com_functions(); com.uninitialize) com.uninitialize();
}

void* com_task_alloc(std::size_t bytes) {
  const auto& com = com_functions();
  return com.task_alloc ? com.task_alloc(bytes) : nullptr;
}

void com_task_free(void* memory) {
  if (!memory) return;
  if (const auto& com = com_functions(); com.task_free) com.task_free(memory);
}

}  // namespace kestal::win
