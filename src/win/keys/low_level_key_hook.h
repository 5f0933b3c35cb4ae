#pragma once
#include <windows.h>

#include "keys/hook_handles.h"
#include "keys/keyboard.h"
#include "sys/unique_handle.h"

namespace kestal::win {

// The WH_KEYBOARD_LL hook, installed on the event-loop thread so that its procedure runs there
// whenever that thread pumps messages. While it is installed, raw input reports every key event
// of the desktop to a hidden window of ours as well, so that the keyboard notices when the
// system removed the hook without a word. One per process: a hook procedure has no context.
class LowLevelKeyHook final : public KeyHook {
 public:
  LowLevelKeyHook();
  ~LowLevelKeyHook() override;
  LowLevelKeyHook(const LowLevelKeyHook&) = delete;
  LowLevelKeyHook& operator=(const LowLevelKeyHook&) = delete;

  // The keyboard whose decisions the hook procedure follows; set before the first install.
  void attach(Keyboard& keyboard);

  bool install() override;
  // RegisterRawInputDevices for the keyboard, to a hidden window of ours.
  bool watch_raw_keys() override;
  void remove() override;
  // GetAsyncKeyState: the state Windows keeps, which a key event reaches only after the hooks.
  bool windows_holds(VirtualKey key) override;
  // GetTickCount, the clock that stamps key events.
  EventTick tick() override;

  // The installed hook, for tests that remove it behind the keyboard's back as the system does.
  HHOOK native() const { return hook_.get(); }

 private:
  static LRESULT CALLBACK hook_procedure(int code, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK sink_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  bool watch_raw_input(bool on);

  UniqueWindowsHook hook_;
  UniqueWindow raw_input_sink_;
};

}  // namespace kestal::win
