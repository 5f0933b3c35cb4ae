/*
 * Turns the process arguments into a run mode and builds the version line.
 */
#include "loop/run_mode.h"

#include <algorithm>

namespace kestal {

RunChoice choose_run_mode(std::span<const std::string> args) {
  // Taking subspan(1) of an empty span is undefined, so an empty list is used as it is and gives a
  // normal run.
  const auto rest = args.empty() ? args : args.subspan(1);
  auto has = [&](std::string_view flag) { return std::find(rest.begin(), rest.end(), flag) != rest.end(); };
  if (has("--version")) return {RunChoice::Mode::PrintVersion, false};
  if (has("--smoke-test")) return {RunChoice::Mode::SmokeTest, false};
  return {RunChoice::Mode::Normal, has("--background")};
}

std::string version_line(const std::string& version) { return "kestal-app " + version + "\n"; }

}  // namespace kestal
