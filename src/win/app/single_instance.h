#pragma once
#include <chrono>

#include "sys/unique_handle.h"

namespace kestal::win {

inline constexpr const wchar_t* instance_mutex_name = L"Local\\Kestal.App";
inline constexpr const wchar_t* show_signal_name = L"Local\\Kestal.App.Show";

struct InstanceClaim {
  // Kept open for the life of the process; empty when creating it failed.
  UniqueHandle mutex;
  bool already_running = false;
};

// Creates the single-instance mutex, not owned. A failure to create it counts as first instance.
InstanceClaim claim_single_instance(const wchar_t* name = instance_mutex_name);

// Creates the show signal: an auto-reset event, not signalled. Empty on failure.
UniqueHandle create_show_signal(const wchar_t* name = show_signal_name);

// Asks the running instance to show its main window: allows it to take the foreground, then
// tries to open and set the show signal up to `attempts` times, `pause` apart. True when set.
bool signal_running_instance(const wchar_t* name = show_signal_name, int attempts = 50,
                             std::chrono::milliseconds pause = std::chrono::milliseconds(100));

}  // namespace kestal::win
