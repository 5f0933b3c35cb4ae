#pragma once

namespace kestal::win {

// Marks the calling thread as inside a modal loop of the system (a message box, a task dialog,
// a menu) for as long as it lives. Such a loop holds the event loop: inputs posted meanwhile
// wait until it ends, so the loop thread's other callbacks ask whether one is running.
class ModalLoop {
 public:
  ModalLoop();
  ~ModalLoop();
  ModalLoop(const ModalLoop&) = delete;
  ModalLoop& operator=(const ModalLoop&) = delete;
};

// Whether a modal loop runs further up the calling thread's stack.
bool inside_modal_loop();

}  // namespace kestal::win
