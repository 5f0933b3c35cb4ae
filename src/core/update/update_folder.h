#pragma once
#include "files/file_path.h"

#include "ground/environment.h"

namespace kestal {

// Kestal\update under LOCALAPPDATA, or under the system's temporary folder when LOCALAPPDATA is
// missing or empty. Computed afresh at each use.
FilePath update_folder(const Environment& env, const FilePath& temp_folder);

// Removes everything in the folder but the "Not now" record; a missing folder and every
// failure are ignored.
void clear_update_folder(const FilePath& folder);

}  // namespace kestal
