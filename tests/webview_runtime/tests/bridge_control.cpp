/*
 * Talks to two loopback servers whose addresses come from environment variables: a bridge that
 * takes one JSON line, and a page server that takes a bare HTTP/1.0 request. Both go through one
 * blocking exchange, which opens a new connection, sends, and reads until the peer closes. The
 * reply is then cut into its non-empty lines. A server that can't be reached shows as an empty
 * result, not as an error.
 */
#include "bridge_control.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <sstream>

namespace kestal::webview_runtime::test {

std::string environment_text(const char* name) {
  char value[1024];
  const DWORD length = ::GetEnvironmentVariableA(name, value, sizeof value);
  // A missing variable, an empty one and one of 1024 characters or more all give empty text; for a
  // value too long the call returns the size it needs, which the second test rejects.
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

std::string exchange(const std::string& address, const std::string& request) {
  // Winsock is started once per process, by the first exchange, and a failed start is remembered.
  static const bool ready = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  const auto colon = address.rfind(':');
  if (!ready || colon == std::string::npos) return {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(address.substr(0, colon).c_str(), address.substr(colon + 1).c_str(), &hints, &found) != 0) return {};
  SOCKET s = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  std::string answer;
  if (s != INVALID_SOCKET && ::connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0) {
    ::send(s, request.data(), static_cast<int>(request.size()), 0);
    char buffer[4096];
    // Zero means the peer closed and a negative count an error; both end the loop and keep what
    // came before.
    for (int n; (n = ::recv(s, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  }
  if (s != INVALID_SOCKET) ::closesocket(s);
  ::freeaddrinfo(found);
  return answer;
}

namespace {

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<std::string> bridge_control(const std::string& what, const std::string& fields) {
  // With "kind":2 as fields, processFailed becomes {"op":"control","do":"processFailed","kind":2};
  // fields is pasted in as written, so it must already be valid JSON.
  const std::string request =
      R"({"op":"control","do":")" + what + "\"" + (fields.empty() ? "" : "," + fields) + "}\n";
  return split_lines(exchange(environment_text("KESTAL_WEBVIEW_BRIDGE"), request));
}

std::vector<std::string> served_paths() {
  std::string base = environment_text("KESTAL_TEST_PAGES");
  const std::string host = base.substr(base.find("//") + 2);
  const std::string reply = exchange(host, "GET /__requests HTTP/1.0\r\nHost: " + host + "\r\n\r\n");
  const auto body = reply.find("\r\n\r\n");
  return body == std::string::npos ? std::vector<std::string>{} : split_lines(reply.substr(body + 4));
}

std::string page(const std::string& path) { return environment_text("KESTAL_TEST_PAGES") + path; }

}  // namespace kestal::webview_runtime::test
