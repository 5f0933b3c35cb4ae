#pragma once
#include "files/file_path.h"

namespace kestal::win {

// The system's temporary folder (GetTempPath2W where Windows has it, else GetTempPathW); empty
// when neither answers.
FilePath temp_folder();

}  // namespace kestal::win
