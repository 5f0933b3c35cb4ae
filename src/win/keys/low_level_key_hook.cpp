#include "keys/low_level_key_hook.h"

#include "sys/modal_loop.h"
#include "sys/platform_calls.h"

namespace kestal::win {
namespace {

constexpr const wchar_t* sink_class = L"Kestal.RawKeys";
// Generic desktop controls, keyboard.
constexpr USHORT usage_page_generic = 0x01;
constexpr USHORT usage_keyboard = 0x06;

// The keyboard the hook procedure and the raw input window report to; set on the event-loop
// thread, read there only.
Keyboard* attached = nullptr;

bool is_key_down(UINT message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }

bool high_bit(SHORT state) { return (static_cast<USHORT>(state) & 0x8000u) != 0; }

}  // namespace

LowLevelKeyHook::LowLevelKeyHook() {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = sink_procedure;
  cls.hInstance = ::GetModuleHandleW(nullptr);
  cls.lpszClassName = sink_class;
  ::RegisterClassExW(&cls);  // fails harmlessly when registered already
  // Message-only: raw input reaches it, and nothing ever shows it.
  raw_input_sink_.reset(::CreateWindowExW(0, sink_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, cls.hInstance,
                                          nullptr));
}

LowLevelKeyHook::~LowLevelKeyHook() {
  remove();
  attached = nullptr;
}

void LowLevelKeyHook::attach(Keyboard& keyboard) { attached = &keyboard; }

bool LowLevelKeyHook::install() {
  hook_.reset(::SetWindowsHookExW(WH_KEYBOARD_LL, hook_procedure, ::GetModuleHandleW(nullptr), 0));
  return static_cast<bool>(hook_);
}

// After the hook, so that every key raw input reports was one the hook could see.
bool LowLevelKeyHook::watch_raw_keys() { return hook_ && watch_raw_input(true); }

void LowLevelKeyHook::remove() {
  watch_raw_input(false);
  hook_.reset();
}

bool LowLevelKeyHook::windows_holds(VirtualKey key) { return high_bit(::GetAsyncKeyState(static_cast<int>(key))); }

EventTick LowLevelKeyHook::tick() { return ::GetTickCount(); }

bool LowLevelKeyHook::watch_raw_input(bool on) {
  if (!raw_input_sink_) return false;
  RAWINPUTDEVICE device{};
  device.usUsagePage = usage_page_generic;
  device.usUsage = usage_keyboard;
  device.dwFlags = on ? RIDEV_INPUTSINK : RIDEV_REMOVE;
  device.hwndTarget = on ? raw_input_sink_.get() : nullptr;
  // Without raw input the keyboard only loses the watch over the hook, never the hook itself.
  return platform::RegisterRawInputDevices(&device, 1, sizeof device) != FALSE;
}

LRESULT CALLBACK LowLevelKeyHook::hook_procedure(int code, WPARAM wparam, LPARAM lparam) {
  try {
    if (code == HC_ACTION && attached) {
      const auto* data = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
      HookKeyEvent event;
      event.code = code;
      event.key = data->vkCode;
      event.down = is_key_down(static_cast<UINT>(wparam));
      event.injected = (data->flags & LLKHF_INJECTED) != 0;
      // Windows sets LLKHF_ALTDOWN whenever Alt is down, and the key state says the same; Wine
      // never sets the flag, so the key state is asked too.
      event.alt_down = (data->flags & LLKHF_ALTDOWN) != 0 || high_bit(::GetAsyncKeyState(VK_MENU));
      event.ctrl_down = high_bit(::GetAsyncKeyState(VK_CONTROL));
      event.shift_down = high_bit(::GetAsyncKeyState(VK_SHIFT));
      event.foreground = reinterpret_cast<WindowId>(::GetForegroundWindow());
      event.time = data->time;
      // A modal box or menu holds the loop: scripts for pages would wait until it closes.
      const HookVerdict verdict =
          inside_modal_loop() ? attached->hook_procedure_in_modal_loop(event) : attached->hook_procedure(event);
      if (verdict == HookVerdict::Swallow) return 1;
    }
  } catch (...) {
    // Nothing may unwind into the system; an event the keyboard could not decide passes on.
  }
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK LowLevelKeyHook::sink_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    if (message == WM_INPUT && attached) {
      RAWINPUT input{};
      UINT size = sizeof input;
      const UINT got = ::GetRawInputData(reinterpret_cast<HRAWINPUT>(lparam), RID_INPUT, &input, &size,
                                         sizeof(RAWINPUTHEADER));
      if (got != static_cast<UINT>(-1) && input.header.dwType == RIM_TYPEKEYBOARD) {
        // The message's time is the system's stamp on the key event, the hook's or a later one.
        const RAWKEYBOARD& keyboard = input.data.keyboard;
        attached->raw_key({static_cast<EventTick>(::GetMessageTime()), keyboard.MakeCode, keyboard.VKey});
      }
    }
  } catch (...) {
    // Nothing may unwind into the system; a key-down missed here only delays the watch.
  }
  // WM_INPUT must reach the default procedure, which frees the input's data.
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace kestal::win
