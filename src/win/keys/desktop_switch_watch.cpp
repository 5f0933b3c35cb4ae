#include "keys/desktop_switch_watch.h"

namespace kestal::win {
namespace {

// Set and read on the event-loop thread only.
Keyboard* attached = nullptr;

}  // namespace

WinDesktopSwitchWatch::~WinDesktopSwitchWatch() {
  hook_.reset();
  attached = nullptr;
}

void WinDesktopSwitchWatch::attach(Keyboard& keyboard) { attached = &keyboard; }

bool WinDesktopSwitchWatch::watch() {
  hook_.reset(::SetWinEventHook(EVENT_SYSTEM_DESKTOPSWITCH, EVENT_SYSTEM_DESKTOPSWITCH, nullptr, switched, 0, 0,
                                WINEVENT_OUTOFCONTEXT));
  return static_cast<bool>(hook_);
}

void CALLBACK WinDesktopSwitchWatch::switched(HWINEVENTHOOK, DWORD event, HWND, LONG, LONG, DWORD, DWORD) {
  try {
    if (event == EVENT_SYSTEM_DESKTOPSWITCH && attached) attached->desktop_switched();
  } catch (...) {
    // Nothing may unwind into the system; held keys still go up after the pause.
  }
}

}  // namespace kestal::win
