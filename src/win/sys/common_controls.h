#pragma once
#include <windows.h>

#include <commctrl.h>

namespace kestal::win {

// The functions of Common Controls 6 the app calls, found when first needed: only a web view's
// window and a task dialog use them, so a start with the tray alone loads no comctl32. The
// manifest's dependency makes the process's activation context pick version 6. A function
// that cannot be found is null; the subclass calls then do nothing and report failure.
struct CommonControls {
  decltype(&::SetWindowSubclass) set_window_subclass = nullptr;
  decltype(&::RemoveWindowSubclass) remove_window_subclass = nullptr;
  decltype(&::DefSubclassProc) def_subclass_proc = nullptr;
  decltype(&::TaskDialogIndirect) task_dialog_indirect = nullptr;
};

const CommonControls& common_controls();

// The subclass calls, each doing nothing (and returning FALSE or 0) without Common Controls.
BOOL set_window_subclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id, DWORD_PTR data);
BOOL remove_window_subclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id);
LRESULT def_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace kestal::win
