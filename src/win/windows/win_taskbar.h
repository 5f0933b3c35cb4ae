#pragma once
#include <windows.h>

#include <shobjidl.h>

#include <optional>

#include "ground/taskbar.h"
#include "sys/com_apartment.h"
#include "web/com_ptr.h"

namespace kestal::win {

// The shell's taskbar list, which draws progress on a window's taskbar button. It is reached
// through COM, so the main thread joins an apartment when the first progress is shown: a run that
// shows none loads no COM.
class WinTaskbar final : public Taskbar {
 public:
  void show_progress(WindowId window, const TaskbarProgress& progress) override;

 private:
  std::optional<ComApartment> apartment_;
  ComPtr<ITaskbarList3> list_;
  bool tried_ = false;
};

// The shell's taskbar list, ready for use; empty when there is none.
ComPtr<ITaskbarList3> shell_taskbar_list();

// Where WinTaskbar takes its taskbar list from: the shell's, unless a test build records the
// calls instead (Wine draws no taskbar). Set before the first progress is shown.
using TaskbarListSource = ComPtr<ITaskbarList3> (*)();
void set_taskbar_list_source(TaskbarListSource source);

}  // namespace kestal::win
