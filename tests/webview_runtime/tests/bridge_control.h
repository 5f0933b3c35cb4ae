// What the tests ask the bridge and the page server, over loopback sockets.
#pragma once

#include <string>
#include <vector>

namespace kestal::webview_runtime::test {

std::string environment_text(const char* name);
// Sends one line to host:port and returns everything sent back until the connection ends.
std::string exchange(const std::string& address, const std::string& request);
// A control request of the bridge ({"op":"control","do":...} plus fields); its answer's lines.
std::vector<std::string> bridge_control(const std::string& what, const std::string& fields = "");
// The paths the page server was asked for, in order.
std::vector<std::string> served_paths();
// An address of the page server, e.g. page("/title.html").
std::string page(const std::string& path);

}  // namespace kestal::webview_runtime::test
