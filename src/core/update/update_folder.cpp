#include "update/update_folder.h"

#include <system_error>
#include <vector>

#include "text/utf8_path.h"
#include "update/not_now_record.h"

namespace kestal {

std::filesystem::path update_folder(const Environment& env, const std::filesystem::path& temp_folder) {
  auto local = env.get("LOCALAPPDATA");
  const std::filesystem::path base = local && !local->empty() ? path_from_utf8(*local) : temp_folder;
  return base / "Kestal" / "update";
}

void clear_update_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::vector<std::filesystem::path> doomed;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() != not_now_record_name) doomed.push_back(it->path());
  }
  // Removing only after the listing, since changing a folder while iterating it is unspecified.
  for (const auto& entry : doomed) std::filesystem::remove_all(entry, ec);
}

}  // namespace kestal
