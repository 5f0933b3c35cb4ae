#pragma once
#include <filesystem>

namespace kestal::win {

// Kestal\update under this process's LOCALAPPDATA, or under the temporary folder without it;
// computed afresh at each call.
std::filesystem::path current_update_folder();

}  // namespace kestal::win
