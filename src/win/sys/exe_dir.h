#pragma once
#include "files/file_path.h"

namespace kestal::win {

// The folder of the running program's file, or an empty path when it cannot be read.
FilePath exe_dir();

}  // namespace kestal::win
