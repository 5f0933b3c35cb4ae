#pragma once
#include <cstdint>

#include "ground/window_id.h"

namespace kestal {

// What a window's taskbar button shows of a long task.
struct TaskbarProgress {
  enum class State { None, Indeterminate, Normal, Error };
  State state = State::None;
  std::uint64_t completed = 0;  // out of total, for Normal only
  std::uint64_t total = 0;
  bool operator==(const TaskbarProgress&) const = default;
};

// The taskbar buttons of the app's windows.
class Taskbar {
 public:
  virtual ~Taskbar() = default;
  // Best effort: a taskbar that is not there shows nothing and says nothing.
  virtual void show_progress(WindowId window, const TaskbarProgress& progress) = 0;
};

}  // namespace kestal
