#include "sys/common_controls.h"

#include "sys/module_function.h"

namespace kestal::win {

const CommonControls& common_controls() {
  // Loaded once and kept for the whole run, as an import would be. A plain name, so that the
  // activation context redirects it to version 6.
  static const CommonControls functions = [] {
    const HMODULE controls = ::LoadLibraryW(L"comctl32.dll");
    return CommonControls{
        module_function<decltype(&::SetWindowSubclass)>(controls, "SetWindowSubclass"),
        module_function<decltype(&::RemoveWindowSubclass)>(controls, "RemoveWindowSubclass"),
        module_function<decltype(&::DefSubclassProc)>(controls, "DefSubclassProc"),
        module_function<decltype(&::TaskDialogIndirect)>(controls, "TaskDialogIndirect"),
    };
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
