#include "ground/data_folder.h"

#include "files/file_path.h"

namespace kestal {

std::optional<FilePath> kestal_folder_under(const Environment& env, std::string_view variable) {
  auto base = env.get(variable);
  if (!base || base->empty()) return std::nullopt;
  return FilePath(*base) / "Kestal";
}

std::optional<FilePath> data_dir(const Environment& env) { return kestal_folder_under(env, "APPDATA"); }

}  // namespace kestal
