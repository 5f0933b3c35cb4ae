#pragma once
#include "files/file_path.h"
#include "update/update_error.h"

namespace kestal::win {

// Kestal\update under this process's LOCALAPPDATA, or under the temporary folder without it;
// computed afresh at each call. A folder that would not be a full path is refused.
UpdateResult<FilePath> current_update_folder();

}  // namespace kestal::win
