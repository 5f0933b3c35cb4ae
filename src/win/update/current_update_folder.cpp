#include "update/current_update_folder.h"


#include "sys/process_environment.h"
#include "sys/temp_folder.h"
#include "update/update_folder.h"

namespace kestal::win {

UpdateResult<FilePath> current_update_folder() {
  return update_folder(ProcessEnvironment{}, temp_folder());
}

}  // namespace kestal::win
