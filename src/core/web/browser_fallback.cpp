/*
 * Reduces an address to a form the shell may open, and opens an address as an Edge app window or
 * else in the default browser. open_as_app walks the paths from edge_candidates, tries to start
 * the first one that exists, and otherwise hands the address to the shell.
 */
#include "web/browser_fallback.h"

#include <ada.h>

#include "files/file_path.h"

namespace kestal {

std::optional<std::string> browser_address(std::string_view address) {
  const auto url = ada::parse<ada::url_aggregator>(address, nullptr);
  if (!url) return std::nullopt;
  // The parser sets the type from the scheme whatever its case, so "HTTPS:" is accepted like
  // "https:".
  if (url->type != ada::scheme::type::HTTP && url->type != ada::scheme::type::HTTPS) return std::nullopt;
  return std::string(url->get_href());
}

std::vector<FilePath> edge_candidates(const Environment& env) {
  std::vector<FilePath> candidates;
  // Two of these variables can name the same folder, as they do for a 32-bit process on 64-bit
  // Windows; the repeated path does no harm, since open_as_app stops at the first file that
  // exists.
  for (const char* variable : {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"}) {
    const auto base = env.get(variable);
    if (!base || base->empty()) continue;
    candidates.push_back(FilePath(*base) / "Microsoft" / "Edge" / "Application" / "msedge.exe");
  }
  return candidates;
}

void open_as_app(std::string_view address, const Environment& env, ProgramStarter& starter, Shell& shell) {
  for (const auto& edge : edge_candidates(env)) {
    if (!starter.is_regular_file(edge)) continue;
    // A failed start does not try the next copy: the default browser takes over.
    if (starter.start(edge, "--app=" + std::string(address))) return;
    break;
  }
  shell.open_in_browser(address);
}

}  // namespace kestal
