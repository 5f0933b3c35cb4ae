#pragma once
#include <cstdint>
#include "files/file_path.h"
#include <optional>
#include <string>

#include "ground/data_folder.h"
#include "ground/environment.h"

namespace kestal {

// Reach-only mode: the marker file %LOCALAPPDATA%\Kestal\reach-only exists as a regular file.
bool reach_only(const Environment& env);

// The local service's output log, only ever shown to the user.
std::optional<FilePath> service_log_path(const Environment& env);

std::string web_app_url(std::uint16_t port);
std::string phone_link_url(std::uint16_t port);
std::string diagnose_url(std::uint16_t port);

}  // namespace kestal
