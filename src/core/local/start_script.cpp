#include "local/start_script.h"

#include "files/file_path.h"

namespace kestal {

FilePath start_script_path(const FilePath& program_folder) {
  if (program_folder.empty()) return FilePath(start_script_name);
  return program_folder / start_script_name;
}

std::optional<FilePath> find_script_host(const FilePath& program_folder,
                                                      const FilePath& system_folder,
                                                      const FilePath& windows_folder,
                                                      std::string_view path_variable,
                                                      const std::function<bool(const FilePath&)>& is_file) {
  auto try_folder = [&](const FilePath& folder) -> std::optional<FilePath> {
    // With an empty folder the candidate would be a bare file name, resolved against the current
    // directory. This also skips the empty entry in a path variable such as A;;B.
    if (folder.empty()) return std::nullopt;
    auto candidate = folder / script_host_name;
    if (is_file(candidate)) return candidate;
    return std::nullopt;
  };
  for (const auto* folder : {&program_folder, &system_folder, &windows_folder}) {
    if (auto found = try_folder(*folder)) return found;
  }
  while (!path_variable.empty()) {
    const auto end = path_variable.find(';');
    std::string_view entry = path_variable.substr(0, end);
    path_variable = end == std::string_view::npos ? std::string_view() : path_variable.substr(end + 1);
    if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') entry = entry.substr(1, entry.size() - 2);
    if (auto found = try_folder(FilePath(entry))) return found;
  }
  return std::nullopt;
}

}  // namespace kestal
