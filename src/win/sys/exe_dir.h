#pragma once
#include <filesystem>

namespace kestal::win {

// The folder of the running program's file, or an empty path when it cannot be read.
std::filesystem::path exe_dir();

}  // namespace kestal::win
