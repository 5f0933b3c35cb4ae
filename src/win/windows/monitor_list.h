#pragma once
#include <windows.h>

#include <optional>
#include <vector>

#include "ground/desktop.h"

namespace kestal::win {

// A monitor's whole rectangle with the invisible border our windows have there; none when the
// system cannot say.
std::optional<MonitorRect> monitor_rect(HMONITOR monitor);

// Every monitor present now.
std::vector<MonitorRect> list_monitors();

}  // namespace kestal::win
