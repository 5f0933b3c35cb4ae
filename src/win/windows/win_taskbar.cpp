/*
 * Shows progress on taskbar buttons through the shell's COM object, fetched from a replaceable
 * source at the first call. One attempt is made per WinTaskbar; if it yields no list, later calls
 * do nothing.
 */
#include "windows/win_taskbar.h"

namespace kestal::win {
namespace {

TaskbarListSource list_source = &shell_taskbar_list;

}  // namespace

ComPtr<ITaskbarList3> shell_taskbar_list() {
  ComPtr<ITaskbarList3> list;
  if (FAILED(com_create_instance(CLSID_TaskbarList, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                 reinterpret_cast<void**>(list.put())))) {
    return {};
  }
  // HrInit has to succeed before other methods of the list are used.
  if (FAILED(list->HrInit())) return {};
  return list;
}

void set_taskbar_list_source(TaskbarListSource source) { list_source = source; }

void WinTaskbar::show_progress(WindowId window, const TaskbarProgress& progress) {
  if (!tried_) {
    tried_ = true;
    // COM must be joined before the source creates the list. The member order matters too: list_
    // is declared after apartment_, so it is released first.
    apartment_.emplace();
    list_ = list_source();
  }
  if (!list_) return;
  const HWND button = reinterpret_cast<HWND>(window);
  // Failures are not examined: a button the taskbar does not show yet simply shows nothing.
  switch (progress.state) {
    case TaskbarProgress::State::None:
      list_->SetProgressState(button, TBPF_NOPROGRESS);
      break;
    case TaskbarProgress::State::Indeterminate:
      list_->SetProgressState(button, TBPF_INDETERMINATE);
      break;
    case TaskbarProgress::State::Normal:
      list_->SetProgressState(button, TBPF_NORMAL);
      list_->SetProgressValue(button, progress.completed, progress.total);
      break;
    case TaskbarProgress::State::Error:
      list_->SetProgressState(button, TBPF_ERROR);
      break;
  }
}

}  // namespace kestal::win
