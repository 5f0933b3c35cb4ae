// A connection to a port nobody listens on must fail at once: what Windows is asked for it,
// since Wine refuses such a connection at once either way.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "local/loopback_socket.h"
#include "support/recorded_platform_calls.h"

namespace kestal::win {
namespace {

// Windows retries a refused connection for about two seconds, even on loopback, unless the
// socket asks for no retransmission of its first packet; Wine refuses at once either way, so the
// option is read from the record.
TEST(RefusedConnection, IsAskedToFailAtOnce) {
  WSADATA data;
  ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
  // A port nobody listens on: bound for a moment, then let go.
  const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  int size = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  ::closesocket(probe);

  test::RecordedPlatformCalls calls;
  auto reply = system_loopback_network().connect(::ntohs(address.sin_port), std::chrono::seconds(30));
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().kind, TransportError::Kind::connection_refused);
  // TCP_INITIAL_RTO_UNSPECIFIED_RTT and TCP_INITIAL_RTO_NO_SYN_RETRANSMISSIONS.
  EXPECT_EQ(calls.all(),
            std::vector<std::string>{"WSAIoctl SIO_TCP_INITIAL_RTO rtt=65535 max_syn_retransmissions=254"});
  ::WSACleanup();
}

}  // namespace
}  // namespace kestal::win
