#pragma once
#include <filesystem>

#include "ground/environment.h"

namespace kestal {

// Kestal\update under LOCALAPPDATA, or under the system's temporary folder when LOCALAPPDATA is
// missing or empty. Computed afresh at each use.
std::filesystem::path update_folder(const Environment& env, const std::filesystem::path& temp_folder);

// Removes everything in the folder but the "Not now" record; a missing folder and every
// failure are ignored.
void clear_update_folder(const std::filesystem::path& folder);

}  // namespace kestal
