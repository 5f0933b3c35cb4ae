#pragma once
#include "files/file_path.h"

namespace kestal::win {

// Kestal\update under this process's LOCALAPPDATA, or under the temporary folder without it;
// computed afresh at each call.
FilePath current_update_folder();

}  // namespace kestal::win
