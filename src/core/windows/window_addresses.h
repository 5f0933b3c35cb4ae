#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ground/web_view.h"
#include "web/address_routing.h"

namespace kestal {

// The hosts a window's addresses are tested against: the local service's port and the build's
// public hosts.
struct AddressHosts {
  std::uint16_t port = 0;
  std::string web_app_host;
  std::string account_host;
};

// A navigation decided by a window's filter, and where a refused address goes instead.
struct NavigationOutcome {
  NavigationDecision decision = NavigationDecision::Refuse;
  std::optional<OpenRoute> also;
};

// The main window stays on the local service's pages; web app addresses open PC windows and
// every other web address the default browser.
NavigationOutcome main_navigation_filter(std::string_view url, const AddressHosts& hosts);

// A PC window stays on the web app host and the account host; every other web address opens in
// the default browser, loopback ones included.
NavigationOutcome pc_navigation_filter(std::string_view url, const AddressHosts& hosts);

// The main window's own pages: the local service's and the local pages shown from text.
bool is_main_page_address(std::string_view url, const AddressHosts& hosts);

// An https address on the web app host or the account host, with no port other than 443.
bool is_pc_page_address(std::string_view url, const AddressHosts& hosts);

// The first form-decoded "pid" value of a pairing address (a web app address whose path is
// exactly "/pair"); none when it is not one, or the value is missing or empty.
std::optional<std::string> pairing_pid(std::string_view url, std::string_view web_app_host);

}  // namespace kestal
