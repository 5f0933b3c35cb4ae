#include "ground/data_folder.h"

#include "text/utf8_path.h"

namespace kestal {

std::optional<std::filesystem::path> kestal_folder_under(const Environment& env, std::string_view variable) {
  auto base = env.get(variable);
  if (!base || base->empty()) return std::nullopt;
  return path_from_utf8(*base) / "Kestal";
}

std::optional<std::filesystem::path> data_dir(const Environment& env) { return kestal_folder_under(env, "APPDATA"); }

}  // namespace kestal
