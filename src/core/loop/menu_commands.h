#pragma once
#include <string_view>

#include "ground/app_ports.h"
#include "ground/app_state.h"
#include "loop/main_loop.h"

namespace kestal {

inline constexpr const char* tray_hidden_line = "tray icon hidden; Kestal keeps running";

// Runs the tray menu's entry with this identifier (matched exactly); other identifiers are
// ignored. Each command checks its own precondition, because a choice may reach the loop
// after the state that enabled its entry has changed. Only "Hide icon only" with no window
// left touches the control flow: it ends the loop with code 0.
void run_menu_command(std::string_view id, AppState& state, ControlFlow& flow, AppPorts& ports);

}  // namespace kestal
