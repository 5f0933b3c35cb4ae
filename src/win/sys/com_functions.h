#pragma once
#include <windows.h>

#include <cstddef>

namespace kestal::win {

// The few COM functions the app calls itself, found in the system's ole32 when first needed:
// a start that never needs COM (the tray alone, at sign-in) then loads none of it. Without
// ole32 joining fails with ERROR_MOD_NOT_FOUND and freeing does nothing.
HRESULT com_initialize(DWORD flags);
HRESULT com_create_instance(REFCLSID type, DWORD context, REFIID interface_id, void** object);
void com_uninitialize();
void com_task_free(void* memory);
// Memory the platform frees with CoTaskMemFree; null without ole32 or memory.
void* com_task_alloc(std::size_t bytes);

}  // namespace kestal::win
