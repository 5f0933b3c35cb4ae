#pragma once
#include "ground/task_dialog.h"

namespace kestal::win {

// TaskDialogIndirect of Common Controls 6, looked up when first needed so that a process
// without the version 6 manifest still starts, and only this question falls back.
class WinTaskDialogs final : public TaskDialogs {
 public:
  TaskDialogResult show_task_dialog(const TaskDialogSettings& settings) override;
};

}  // namespace kestal::win
