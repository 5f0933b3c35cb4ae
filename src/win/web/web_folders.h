#pragma once
#include <filesystem>

namespace kestal::win {

// The system's temporary folder (GetTempPath2W where Windows has it, else GetTempPathW); empty
// when neither answers.
std::filesystem::path temp_folder();

// %LOCALAPPDATA%\Kestal\WebView2 for this process, the temporary folder standing in for
// LOCALAPPDATA when that is missing or empty.
std::filesystem::path web_view_data_folder();

}  // namespace kestal::win
