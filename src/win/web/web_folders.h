#pragma once
#include "files/file_path.h"

namespace kestal::win {

// %LOCALAPPDATA%\Kestal\WebView2 for this process, the temporary folder standing in for
// LOCALAPPDATA when that is missing or empty.
FilePath web_view_data_folder();

}  // namespace kestal::win
