#include "update/update_folder.h"

#include <vector>

#include "files/file_system.h"
#include "update/not_now_record.h"

namespace kestal {

UpdateResult<FilePath> update_folder(const Environment& env, const FilePath& temp_folder) {
  const auto local = env.get("LOCALAPPDATA");
  const FilePath base = local && FilePath(*local).is_absolute() ? FilePath(*local) : temp_folder;
  const FilePath folder = base / "Kestal" / "update";
  if (!base.is_absolute()) return UpdateError{"Couldn't make " + folder.utf8() + ": it isn't a full path."};
  return folder;
}

void clear_update_folder(const FilePath& folder) {
  // Removing only after the listing, since changing a folder while listing it is unspecified.
  for (const FilePath& entry : folder_entries(folder)) {
    if (entry.filename().utf8() != not_now_record_name) remove_tree(entry);
  }
}

}  // namespace kestal
