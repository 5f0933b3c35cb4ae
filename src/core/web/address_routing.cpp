/*
 * Decides where an address goes by parsing it with ada and testing the parsed scheme, host and
 * port instead of the raw text. The public address functions parse once and hand the result to the
 * predicates in the unnamed namespace; an address that does not parse gives false or no route.
 * decide_new_window builds on route_open and refuses the window whatever the route is.
 */
#include "web/address_routing.h"

#include <ada.h>

#include <charconv>

#include "text/unicode_white_space.h"

namespace kestal {
namespace {

using ParsedUrl = ada::url_aggregator;

std::optional<ParsedUrl> parse(std::string_view url) {
  auto parsed = ada::parse<ParsedUrl>(url);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// The parser leaves out a port equal to the scheme's default, so an empty port means "none".
std::optional<std::uint32_t> named_port(const ParsedUrl& url) {
  const std::string_view text = url.get_port();
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: from_chars reports an overflow through the error, but stops quietly at
  // the first character that is not a digit, which only the end pointer shows.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_local(const ParsedUrl& url, std::uint16_t port) {
  if (url.get_protocol() != "http:") return false;
  const std::string_view host = url.get_hostname();
  if (host != "localhost" && host != "127.0.0.1") return false;
  const auto named = named_port(url);
  // With no port named, the address means port 80: plain "localhost" matches only when the port is
  // 80, and "localhost:8080" only when it is 8080.
  return named ? *named == port : port == 80;
}

bool is_web_app(const ParsedUrl& url, std::string_view web_app_host) {
  // A spelled-out ":443" passes because the parser has already dropped it, while ":8443" stays in
  // the parsed port and fails.
  return url.get_protocol() == "https:" && url.get_hostname() == web_app_host && url.get_port().empty();
}

}  // namespace

bool is_local_address(std::string_view url, std::uint16_t port) {
  const auto parsed = parse(url);
  return parsed && is_local(*parsed, port);
}

bool is_web_app_address(std::string_view url, std::string_view web_app_host) {
  const auto parsed = parse(url);
  return parsed && is_web_app(*parsed, web_app_host);
}

std::optional<OpenRoute> route_open(std::string_view url, std::string_view web_app_host) {
  const auto parsed = parse(url);
  if (!parsed) return std::nullopt;
  std::string address(parsed->get_href());
  // This test must come before the scheme test below, which the web app's https address would pass
  // too and so end up in the browser.
  if (is_web_app(*parsed, web_app_host)) return OpenRoute{event::OpenPcWindow{std::move(address)}};
  const std::string_view scheme = parsed->get_protocol();
  if (scheme == "https:" || scheme == "http:") return OpenRoute{event::OpenInBrowser{std::move(address)}};
  return std::nullopt;
}

NewWindowDecision decide_new_window(std::string_view url, std::string_view web_app_host) {
  return NewWindowDecision{route_open(url, web_app_host), true};
}

bool should_follow_title(std::string_view title) { return !trim_unicode_white_space(title).empty(); }

}  // namespace kestal
