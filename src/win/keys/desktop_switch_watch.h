#pragma once
#include <windows.h>

#include "keys/hook_handles.h"
#include "keys/keyboard.h"

namespace kestal::win {

// EVENT_SYSTEM_DESKTOPSWITCH for every process and thread, out of context, so that the system
// calls back on the thread that registered: the event-loop thread. The registration lasts as
// long as this object, which lives as long as the process. One per process: a WinEvent
// procedure has no context.
class WinDesktopSwitchWatch final : public DesktopSwitchWatch {
 public:
  WinDesktopSwitchWatch() = default;
  ~WinDesktopSwitchWatch() override;
  WinDesktopSwitchWatch(const WinDesktopSwitchWatch&) = delete;
  WinDesktopSwitchWatch& operator=(const WinDesktopSwitchWatch&) = delete;

  // The keyboard to tell; set before `watch`.
  void attach(Keyboard& keyboard);
  bool watch() override;

 private:
  static void CALLBACK switched(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child, DWORD thread,
                                DWORD time);

  UniqueWinEventHook hook_;
};

}  // namespace kestal::win
