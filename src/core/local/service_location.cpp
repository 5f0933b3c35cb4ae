/*
 * Derives the service's file paths from the environment and its web addresses from a port. A base
 * folder that cannot be found gives false or none. web_app_url ends in a slash, so the other
 * addresses append directly.
 */
#include "local/service_location.h"

#include "files/file_system.h"

namespace kestal {

bool reach_only(const Environment& env) {
  auto folder = kestal_folder_under(env, "LOCALAPPDATA");
  if (!folder) return false;
  return is_regular_file(*folder / "reach-only");
}

std::optional<FilePath> service_log_path(const Environment& env) {
  auto dir = data_dir(env);
  if (!dir) return std::nullopt;
  return *dir / "logs" / "kestal.out.log";
}

std::string web_app_url(std::uint16_t port) { return "http://localhost:" + std::to_string(port) + "/"; }
std::string phone_link_url(std::uint16_t port) { return web_app_url(port) + "?link=phone"; }
std::string diagnose_url(std::uint16_t port) { return web_app_url(port) + "desk/diagnose"; }

}  // namespace kestal
