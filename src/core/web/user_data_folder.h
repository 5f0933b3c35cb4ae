#pragma once
#include "files/file_path.h"

#include "ground/environment.h"

namespace kestal {

// Where every web view keeps cookies, storage and cache: %LOCALAPPDATA%\Kestal\WebView2, with
// the system's temporary folder in place of LOCALAPPDATA when that is missing or empty. The
// runtime creates it when the first web view starts.
FilePath user_data_folder(const Environment& env, const FilePath& temp_folder);

}  // namespace kestal
