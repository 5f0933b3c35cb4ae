#include "local/service_location.h"

#include <system_error>

#include "text/utf8_path.h"

namespace kestal {
namespace {

std::optional<std::filesystem::path> folder_under(const Environment& env, std::string_view variable) {
  auto base = env.get(variable);
  if (!base || base->empty()) return std::nullopt;
  return path_from_utf8(*base) / "Kestal";
}

}  // namespace

std::optional<std::filesystem::path> data_dir(const Environment& env) { return folder_under(env, "APPDATA"); }

bool reach_only(const Environment& env) {
  auto folder = folder_under(env, "LOCALAPPDATA");
  if (!folder) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(*folder / "reach-only", ec);
}

std::optional<std::filesystem::path> service_log_path(const Environment& env) {
  auto dir = data_dir(env);
  if (!dir) return std::nullopt;
  return *dir / "logs" / "kestal.out.log";
}

std::string web_app_url(std::uint16_t port) { return "http://localhost:" + std::to_string(port) + "/"; }
std::string phone_link_url(std::uint16_t port) { return web_app_url(port) + "?link=phone"; }
std::string diagnose_url(std::uint16_t port) { return web_app_url(port) + "desk/diagnose"; }

}  // namespace kestal
