#pragma once
#include "files/file_path.h"
#include <optional>
#include <string_view>

#include "ground/environment.h"

namespace kestal {

// The folder Kestal under the one the variable names; none when it is missing or empty.
std::optional<FilePath> kestal_folder_under(const Environment& env, std::string_view variable);

// %APPDATA%\Kestal, shared by the app log and the local service; none when APPDATA is missing or empty.
std::optional<FilePath> data_dir(const Environment& env);

}  // namespace kestal
