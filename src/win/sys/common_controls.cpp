#include "sys/common_controls.h"

namespace kestal::win {
namespace {

template <class Fn>
void find(HMODULE module, const char* name, Fn& function) {
  function = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

const CommonControls& common_controls() {
  // Loaded once and kept for the whole run, as an import would be. A plain name, so that the
  // activation context redirects it to version 6.
  static const CommonControls functions = [] {
    CommonControls found;
    if (HMODULE controls = ::LoadLibraryW(L"comctl32.dll")) {
      find(controls, "SetWindowSubclass", found.set_window_subclass);
      find(controls, "RemoveWindowSubclass", found.remove_window_subclass);
      find(controls, "DefSubclassProc", found.def_subclass_proc);
      find(controls, "TaskDialogIndirect", found.task_dialog_indirect);
    }
    return found;
  }();
  return functions;
}

BOOL set_window_subclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id, DWORD_PTR data) {
  const auto& controls = common_controls();
  return controls.set_window_subclass ? controls.set_window_subclass(window, procedure, id, data) : FALSE;
}

BOOL remove_window_subclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id) {
  const auto& controls = common_controls();
  return controls.remove_window_subclass ? controls.remove_window_subclass(window, procedure, id) : FALSE;
}

LRESULT def_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto& controls = common_controls();
  // Only reached from a subclass procedure, which exists only if the functions were found.
  return controls.def_subclass_proc ? controls.def_subclass_proc(window, message, wparam, lparam)
                                    : ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace kestal::win
