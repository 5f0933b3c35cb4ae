#pragma once
#include <span>
#include <string>

namespace kestal {

struct RunChoice {
  enum class Mode { PrintVersion, SmokeTest, Normal };
  Mode mode = Mode::Normal;
  bool background = false;  // only for a normal run
  bool operator==(const RunChoice&) const = default;
};

// Chooses the run mode from the process arguments (the first one is the program path).
// Only exact, case-sensitive whole arguments count; --version wins over --smoke-test, which
// wins over a normal run; --background marks a normal run started at sign-in.
RunChoice choose_run_mode(std::span<const std::string> args);

// The line --version prints, with its line end.
std::string version_line(const std::string& version);

}  // namespace kestal
