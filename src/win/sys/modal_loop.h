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

// The run is ending while a box, a dialog or a menu holds the calling thread: each of them is
// closed without an answer, and every one asked for from now on returns at once without showing,
// so that the loop gets back to its inputs. An installer's Restart Manager does not end the
// process after WM_ENDSESSION; the program must end by itself, whatever is on screen.
void end_modal_loops();

// Whether end_modal_loops was called on this thread: a box or menu then gives no answer.
bool modal_loops_ended();

// Boxes and menus show again on this thread: the loop whose run ended them has returned.
void reset_modal_loops();

}  // namespace kestal::win
