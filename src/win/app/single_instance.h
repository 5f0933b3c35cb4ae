#pragma once
#include <chrono>

#include "loop/single_instance.h"
#include "sys/unique_handle.h"

namespace kestal::win {

inline constexpr const wchar_t* instance_mutex_name = L"Local\\Kestal.App";
inline constexpr const wchar_t* show_signal_name = L"Local\\Kestal.App.Show";

struct InstanceClaim {
  // Kept open for the life of the process; empty unless this start is the first.
  UniqueHandle mutex;
  InstanceMutex outcome = InstanceMutex::Failed;
};

// Creates the single-instance mutex, not owned, and says what that gave.
InstanceClaim claim_single_instance(const wchar_t* name = instance_mutex_name);

// Creates the show signal: an auto-reset event, not signalled. Empty on failure.
UniqueHandle create_show_signal(const wchar_t* name = show_signal_name);

// Asks the running instance to show its main window: allows it to take the foreground, then
// tries to open and set the show signal up to `attempts` times, `pause` apart, stopping early
// when the signal cannot ever be opened. Gives the last open's outcome (Opened: it was set).
ShowSignalOpen signal_running_instance(const wchar_t* name = show_signal_name, int attempts = 50,
                                       std::chrono::milliseconds pause = std::chrono::milliseconds(100));

}  // namespace kestal::win
