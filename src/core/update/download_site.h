#pragma once
#include <string>
#include <string_view>

namespace kestal {

// The files of the current release on the download site.
inline constexpr std::string_view version_file_name = "version-windows.txt";
inline constexpr std::string_view neutral_version_file_name = "latest.txt";
inline constexpr std::string_view sums_file_name = "SHA256SUMS";
inline constexpr std::string_view signature_file_name = "SHA256SUMS.sig";
inline constexpr std::string_view setup_name = "kestal-windows-x86_64-setup.exe";

// "{site}/latest/{name}"
std::string latest_file_url(std::string_view site, std::string_view name);

// "{site}/latest.txt": the platform-neutral version file, at the site's root.
std::string neutral_version_file_url(std::string_view site);

}  // namespace kestal
