#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ground/application_event.h"

namespace kestal {

// Address tests on the WHATWG parse of an address: hosts are compared after the parser has
// lower-cased names and written IPv4 addresses as dotted decimals, and a default port spelled
// out counts as no port. An address that does not parse fails every test.

// An http address on "localhost" or "127.0.0.1" at the local service's port.
bool is_local_address(std::string_view url, std::uint16_t port);

// An https address on the web app's public host with no port other than 443.
bool is_web_app_address(std::string_view url, std::string_view web_app_host);

// Where an address that a page wants opened goes: a PC window for the web app, the default
// browser for any other http or https address, nowhere otherwise. The event carries the
// parser's form of the address, so what is opened is what was tested.
using OpenRoute = std::variant<event::OpenPcWindow, event::OpenInBrowser>;
std::optional<OpenRoute> route_open(std::string_view url, std::string_view web_app_host);

// A page's request for a new window: the address is routed, and the web view never opens a
// window of its own.
struct NewWindowDecision {
  std::optional<OpenRoute> route;
  bool refuse = true;
};
NewWindowDecision decide_new_window(std::string_view url, std::string_view web_app_host);

// Whether a page title should become the window's title: a blank one leaves the title as it was.
bool should_follow_title(std::string_view title);

}  // namespace kestal
