#include "web/web_folders.h"

#include "sys/process_environment.h"
#include "sys/temp_folder.h"
#include "web/user_data_folder.h"

namespace kestal::win {

FilePath web_view_data_folder() { return user_data_folder(ProcessEnvironment{}, temp_folder()); }

}  // namespace kestal::win
