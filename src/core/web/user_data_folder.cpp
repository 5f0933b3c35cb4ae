/*
 * Picks the per-user base folder from the environment, or the given fallback, and appends two
 * fixed subfolders.
 */
#include "web/user_data_folder.h"

#include "files/file_path.h"

namespace kestal {

FilePath user_data_folder(const Environment& env, const FilePath& temp_folder) {
  const auto local = env.get("LOCALAPPDATA");
  const FilePath base = local && !local->empty() ? FilePath(*local) : temp_folder;
  return base / "Kestal" / "WebView2";
}

}  // namespace kestal
