#include "update/update_folder.h"

#include <vector>

#include "files/file_system.h"
#include "update/not_now_record.h"

namespace kestal {

FilePath update_folder(const Environment& env, const FilePath& temp_folder) {
  auto local = env.get("LOCALAPPDATA");
  const FilePath base = local && !local->empty() ? FilePath(*local) : temp_folder;
  return base / "Kestal" / "update";
}

void clear_update_folder(const FilePath& folder) {
  // Removing only after the listing, since changing a folder while listing it is unspecified.
  for (const FilePath& entry : folder_entries(folder)) {
    if (entry.filename().utf8() != not_now_record_name) remove_tree(entry);
  }
}

}  // namespace kestal
