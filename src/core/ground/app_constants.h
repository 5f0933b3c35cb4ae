#pragma once
#include <chrono>
#include <string>

namespace kestal {

// The build's constants, handed down from the entry point so that tests can point them
// anywhere without a special build.
struct AppConstants {
  std::string version;        // "0.1.45"
  std::string web_app_host;   // the web app's public host
  std::string account_host;
  std::string site;           // the product's web site, "https://..." without a trailing slash
  std::string download_site;  // "https://..." without a trailing slash
  std::string update_key;     // Base64 Ed25519 public key; empty: no self-update
  std::string sums_tag;       // starts every signed sums message
  // How long a web view may take to be ready: the environment, the controller and both page
  // scripts. A first start of the runtime after sign-in, with its user data folder made afresh
  // and a virus scanner reading every file, is reported to take up to 15 seconds on slow PCs;
  // four times that still ends a setup that will never complete (such completions have been
  // seen to stay away for hours) before a person gives up on a blank window.
  std::chrono::seconds web_view_setup_limit{60};
  // How long after start-up a reach-only PC asks the download site once.
  std::chrono::seconds update_check_delay{30};
};

// The product web site's domain, as messages name it: the site without its scheme and path.
inline std::string site_domain(const std::string& site) {
  const auto scheme = site.find("://");
  const std::string rest = scheme == std::string::npos ? site : site.substr(scheme + 3);
  return rest.substr(0, rest.find('/'));
}

// The main window's address in reach-only mode: the web app on its public host.
inline std::string public_web_app_url(const AppConstants& constants) {
  return "https://" + constants.web_app_host + "/";
}

}  // namespace kestal
