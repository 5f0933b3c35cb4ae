#pragma once
#include "files/file_path.h"

#include "ground/environment.h"
#include "update/update_error.h"

namespace kestal {

// Kestal\update under LOCALAPPDATA, or under the system's temporary folder when LOCALAPPDATA is
// missing, empty or not a full path. Computed afresh at each use. A base that is not a full path
// either is refused with "Couldn't make {dir}: {e}": the folder is emptied, written and run from,
// and a relative one would be wherever the current folder happens to be.
UpdateResult<FilePath> update_folder(const Environment& env, const FilePath& temp_folder);

// Removes everything in the folder but the "Not now" record; a missing folder and every
// failure are ignored.
void clear_update_folder(const FilePath& folder);

}  // namespace kestal
