#include "update/current_update_folder.h"

#include <system_error>

#include "sys/process_environment.h"
#include "update/update_folder.h"

namespace kestal::win {

std::filesystem::path current_update_folder() {
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  return update_folder(ProcessEnvironment{}, temp);
}

}  // namespace kestal::win
