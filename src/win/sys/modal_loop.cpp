#include "sys/modal_loop.h"

#include <windows.h>

#include <string_view>

namespace kestal::win {
namespace {

thread_local int modal_depth = 0;
thread_local bool ended = false;

// Message boxes and task dialogs are dialogs of the system's dialog class.
BOOL CALLBACK end_dialog(HWND window, LPARAM) {
  wchar_t name[16] = {};
  ::GetClassNameW(window, name, static_cast<int>(std::size(name)));
  if (std::wstring_view(name) == L"#32770") ::EndDialog(window, 0);
  return TRUE;
}

}  // namespace

ModalLoop::ModalLoop() { ++modal_depth; }

ModalLoop::~ModalLoop() { --modal_depth; }

bool inside_modal_loop() { return modal_depth > 0; }

void end_modal_loops() {
  ended = true;
  // A menu ends its loop once this returns; a box or dialog once its loop next looks, which
  // EndDialog makes it do. Both are the calling thread's, as EndMenu and EndDialog require.
  ::EndMenu();
  ::EnumThreadWindows(::GetCurrentThreadId(), end_dialog, 0);
  // A window being moved or sized holds the thread in the system's own loop, which a lost
  // capture ends.
  if (::GetCapture()) ::ReleaseCapture();
}

bool modal_loops_ended() { return ended; }

void reset_modal_loops() { ended = false; }

}  // namespace kestal::win
