#include "web/user_data_folder.h"

#include "text/utf8_path.h"

namespace kestal {

std::filesystem::path user_data_folder(const Environment& env, const std::filesystem::path& temp_folder) {
  const auto local = env.get("LOCALAPPDATA");
  const std::filesystem::path base = local && !local->empty() ? path_from_utf8(*local) : temp_folder;
  return base / "Kestal" / "WebView2";
}

}  // namespace kestal
