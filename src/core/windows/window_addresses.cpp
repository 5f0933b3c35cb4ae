/*
 * Decides whether a navigation may go on inside a window and, for some refusals, where the address
 * opens instead. Both filters parse the address, then branch on its scheme; text that doesn't
 * parse is refused with no route. The page tests they share also work alone on plain text.
 */
#include "windows/window_addresses.h"

#include <ada.h>

namespace kestal {
namespace {

using ParsedUrl = ada::url_aggregator;

// The getters return views into the parsed URL, so the value returned here must outlive any
// scheme, host or path read from it.
std::optional<ParsedUrl> parse(std::string_view url) {
  auto parsed = ada::parse<ParsedUrl>(url);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

NavigationOutcome allow() { return {NavigationDecision::Allow, std::nullopt}; }
NavigationOutcome refuse() { return {NavigationDecision::Refuse, std::nullopt}; }
NavigationOutcome refuse_to_browser(const ParsedUrl& url) {
  return {NavigationDecision::Refuse, OpenRoute{event::OpenInBrowser{std::string(url.get_href())}}};
}

// A blob's own address is its path; the blob is as trusted as the page that made it.
bool blob_origin_passes(const ParsedUrl& blob, auto&& test) { return test(blob.get_pathname()); }

}  // namespace

NavigationOutcome main_navigation_filter(std::string_view url, const AddressHosts& hosts) {
  const auto parsed = parse(url);
  if (!parsed) return refuse();
  const std::string_view scheme = parsed->get_protocol();
  if (scheme == "data:" || scheme == "about:") return allow();
  if (scheme == "blob:") {
    const bool local = blob_origin_passes(*parsed, [&](std::string_view inner) {
      return is_local_address(inner, hosts.port);
    });
    // A blob exists only in the browser that made it, so a refused one carries no route to the
    // default browser.
    return local ? allow() : refuse();
  }
  if (scheme == "http:") return is_local_address(parsed->get_href(), hosts.port) ? allow() : refuse_to_browser(*parsed);
  if (scheme == "https:") {
    std::string address(parsed->get_href());
    // Tested before either return moves the text out of address.
    if (is_web_app_address(address, hosts.web_app_host))
      return {NavigationDecision::Refuse, OpenRoute{event::OpenPcWindow{std::move(address)}}};
    return {NavigationDecision::Refuse, OpenRoute{event::OpenInBrowser{std::move(address)}}};
  }
  // Any other scheme, such as file: or mailto:, is dropped without a route.
  return refuse();
}

NavigationOutcome pc_navigation_filter(std::string_view url, const AddressHosts& hosts) {
  const auto parsed = parse(url);
  if (!parsed) return refuse();
  const std::string_view scheme = parsed->get_protocol();
  if (scheme == "data:" || scheme == "about:") return allow();
  if (scheme == "blob:") {
    const bool ours = blob_origin_passes(*parsed, [&](std::string_view inner) { return is_pc_page_address(inner, hosts); });
    return ours ? allow() : refuse();
  }
  if (scheme == "http:") return refuse_to_browser(*parsed);
  if (scheme == "https:") return is_pc_page_address(parsed->get_href(), hosts) ? allow() : refuse_to_browser(*parsed);
  return refuse();
}

bool is_main_page_address(std::string_view url, const AddressHosts& hosts) {
  // A page loaded from text shows at about:blank.
  return url == "about:blank" || is_local_address(url, hosts.port);
}

bool is_pc_page_address(std::string_view url, const AddressHosts& hosts) {
  const auto parsed = parse(url);
  // The parser drops a scheme's default port: an https address with :443 has an empty port here
  // and goes on to the host test, while :8443 fails.
  if (!parsed || parsed->get_protocol() != "https:" || !parsed->get_port().empty()) return false;
  const std::string_view host = parsed->get_hostname();
  // Whole hosts are compared, so a subdomain doesn't match. The parser lowercases the host, so the
  // configured hosts must be lowercase too.
  return host == hosts.web_app_host || host == hosts.account_host;
}

std::optional<std::string> pairing_pid(std::string_view url, std::string_view web_app_host) {
  const auto parsed = parse(url);
  // The path excludes the query, so "/pair?pid=7" passes and "/pair/" doesn't.
  if (!parsed || !is_web_app_address(parsed->get_href(), web_app_host) || parsed->get_pathname() != "/pair")
    return std::nullopt;
  ada::url_search_params query(parsed->get_search());
  // Decoding turns "a%2Bb" into "a+b", but a bare "a+b" into "a b".
  const auto pid = query.get("pid");
  if (!pid || pid->empty()) return std::nullopt;
  return std::string(*pid);
}

}  // namespace kestal
