/*
 * Decides, without touching the system, what a start does when a copy may already run: first from
 * the mutex, then, after SignalThenExit, from opening the show signal.
 */
#include "loop/single_instance.h"

namespace kestal {

InstanceStep after_instance_mutex(InstanceMutex outcome, bool background) {
  switch (outcome) {
    case InstanceMutex::AlreadyExists:
    case InstanceMutex::AccessDenied:
      return background ? InstanceStep::ExitQuietly : InstanceStep::SignalThenExit;
    case InstanceMutex::Created:
    case InstanceMutex::Failed:
      break;
  }
  return InstanceStep::RunAsFirst;
}

ShowSignalStep after_show_signal_open(ShowSignalOpen outcome) {
  switch (outcome) {
    case ShowSignalOpen::Opened:
      return ShowSignalStep::Set;
    case ShowSignalOpen::AccessDenied:
      return ShowSignalStep::GiveUp;
    // Nothing here counts the tries, so the caller has to limit them.
    case ShowSignalOpen::Failed:
      break;
  }
  return ShowSignalStep::TryAgain;
}

}  // namespace kestal
