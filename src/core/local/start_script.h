#pragma once
#include "files/file_path.h"
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "text/command_line_argument.h"

namespace kestal {

inline constexpr const char* start_script_name = "kestal-start.vbs";
inline constexpr const char* script_host_name = "wscript.exe";

// kestal-start.vbs beside the program, or the bare name when the program's folder is unknown.
FilePath start_script_path(const FilePath& program_folder);

// Where wscript.exe is: the program's folder, then the system folder, then the Windows folder,
// then each folder on PATH (entries separated by ";", quotes around an entry removed).
std::optional<FilePath> find_script_host(const FilePath& program_folder,
                                                      const FilePath& system_folder,
                                                      const FilePath& windows_folder,
                                                      std::string_view path_variable,
                                                      const std::function<bool(const FilePath&)>& is_file);

}  // namespace kestal
