/*
 * Says how the two kinds of hook handle are released, so that their owning types can unhook by
 * themselves; null stands for no hook.
 */
#pragma once
#include <windows.h>

#include "sys/unique_handle.h"

namespace kestal::win {

struct WindowsHookTraits {
  using Value = HHOOK;
  static Value empty() { return nullptr; }
  static void free(Value h) { ::UnhookWindowsHookEx(h); }
};
struct WinEventHookTraits {
  using Value = HWINEVENTHOOK;
  static Value empty() { return nullptr; }
  static void free(Value h) { ::UnhookWinEvent(h); }
};

using UniqueWindowsHook = UniqueResource<WindowsHookTraits>;
using UniqueWinEventHook = UniqueResource<WinEventHookTraits>;

}  // namespace kestal::win
