#include "update/download_site.h"

namespace kestal {

std::string latest_file_url(std::string_view site, std::string_view name) {
  std::string url(site);
  url += "/latest/";
  url += name;
  return url;
}

std::string neutral_version_file_url(std::string_view site) {
  std::string url(site);
  url += "/";
  url += neutral_version_file_name;
  return url;
}

}  // namespace kestal
