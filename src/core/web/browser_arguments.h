#pragma once
#include <string_view>

namespace kestal {

// What the web views' browser is started with. The local service listens on 127.0.0.1 only,
// and Chromium tries [::1] first for "localhost": any program could listen there on the same
// port and be handed the ticket. The name is resolved to 127.0.0.1 alone, so the addresses, the
// pages' origin and what they stored stay as they are. The arguments join the browser's
// command line, so a value with spaces is quoted.
inline constexpr std::string_view web_view_browser_arguments = "--host-resolver-rules=\"MAP localhost 127.0.0.1\"";

}  // namespace kestal
