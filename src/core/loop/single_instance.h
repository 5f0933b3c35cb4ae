#pragma once

namespace kestal {

// What creating the single-instance mutex gave.
enum class InstanceMutex {
  Created,        // a handle, and no copy held the name before
  AlreadyExists,  // a handle to the running copy's mutex
  AccessDenied,   // the name is held by a copy with other rights, such as one run as administrator
  Failed,         // no handle for any other reason
};

enum class InstanceStep {
  RunAsFirst,
  ExitQuietly,       // a copy runs and this start asks nothing of it
  SignalThenExit,    // a copy runs and is asked to show its main window
};

// A mutex that exists, whether this start may open it or not, means a copy runs; a start at
// sign-in leaves that copy alone. Any other failure lets this start run as the first.
InstanceStep after_instance_mutex(InstanceMutex outcome, bool background);

// What opening the running copy's show signal gave.
enum class ShowSignalOpen {
  Opened,
  AccessDenied,  // it exists but belongs to a copy with other rights
  Failed,        // most often not made yet by a copy that is still starting
};

enum class ShowSignalStep { Set, GiveUp, TryAgain };

// A signal this start may not open never becomes openable, so waiting for it is pointless.
ShowSignalStep after_show_signal_open(ShowSignalOpen outcome);

}  // namespace kestal
