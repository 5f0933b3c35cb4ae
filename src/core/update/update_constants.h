#pragma once
#include <string>

namespace kestal {

// The build constants that updating depends on. Code below main receives them, so that tests
// can point the site at a stand-in and sign with their own key.
struct UpdateConstants {
  std::string site;         // scheme and host of the download site, no trailing slash
  std::string app_version;  // this build's version text, exactly as the build carries it
  std::string update_key;   // the release signer's Ed25519 public key in Base64; empty: no self-update
  std::string sums_tag;     // opens every signed message; shared with the release signing tool
  std::string domain;       // the product's web site domain, named where the user is sent there
};

}  // namespace kestal
