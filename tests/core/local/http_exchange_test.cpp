#include "local/http_exchange.h"

#include <gtest/gtest.h>

#include <string>

#include "core/local/fake_loopback_network.h"

namespace kestal {
namespace {

using test::FakeLoopbackNetwork;

TEST(ParseReply, CutsStatusAndBodyAtTheFirstBlankLine) {
  struct Case {
    std::string raw;
    std::optional<HttpReply> reply;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nhello", HttpReply{200, "hello"}},
      {"HTTP/1.0 200 OK\r\n\r\n", HttpReply{200, ""}},
      {"HTTP/1.1 202\r\n\r\n", HttpReply{202, ""}},
      {"HTTP/1.1 200 OK\r\n\r\na\r\n\r\nb", HttpReply{200, "a\r\n\r\nb"}},
      {"HTTP/1.1 200 OK\r\n\r\n\xFF" "a\xC3", HttpReply{200, "\xEF\xBF\xBD" "a\xEF\xBF\xBD"}},
      {"HTTP/1.1 \t 404   Not Found\r\n\r\n", HttpReply{404, ""}},
      {"HTTP/1.1\r\n200\r\n\r\n", HttpReply{200, ""}},
      {"HTTP/1.1\xC2\xA0" "200\r\n\r\n", HttpReply{200, ""}},
      {"HTTP/1.9 +200 OK\r\n\r\n", HttpReply{200, ""}},
      {"HTTP/1.1 00200 OK\r\n\r\n", HttpReply{200, ""}},
      {"HTTP/1.1 65535 X\r\n\r\n", HttpReply{65535, ""}},
      {"HTTP/1.1 0\r\n\r\n", HttpReply{0, ""}},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
       HttpReply{200, "2\r\nok\r\n0\r\n\r\n"}},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", std::nullopt},
      {"HTTP/1.1 200 OK\n\nbody", std::nullopt},
      {"HTTP/1.1 200 \xFF\r\n\r\n", std::nullopt},
      {"HTTP/1.1 65536 X\r\n\r\n", std::nullopt},
      {"HTTP/1.1 99999999999999999999 X\r\n\r\n", std::nullopt},
      {"HTTP/1.1 -200\r\n\r\n", std::nullopt},
      {"HTTP/1.1 + 200\r\n\r\n", std::nullopt},
      {"HTTP/1.1 2OO OK\r\n\r\n", std::nullopt},
      {"HTTP/1.1 200OK\r\n\r\n", std::nullopt},
      {"HTTP/1.1200 OK\r\n\r\n", std::nullopt},
      {"HTTP/1.1\r\n\r\n", std::nullopt},
      {"HTTP/1.\r\n\r\n", std::nullopt},
      {"HTTP/2 200\r\n\r\n", std::nullopt},
      {"http/1.1 200 OK\r\n\r\n", std::nullopt},
      {" HTTP/1.1 200 OK\r\n\r\n", std::nullopt},
      {"\r\n\r\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_reply(c.raw), c.reply) << testing::PrintToString(c.raw);
}

TEST(Exchange, WritesHeadFixedLinesAndBodyInOrder) {
  FakeLoopbackNetwork network;
  network.answer("HTTP/1.1 200 OK\r\n\r\nfine");
  const std::string body = "{\"name\":\"Caf\xC3\xA9\"}";  // 15 characters, 16 bytes

  const auto reply = exchange(network, 9091, "POST /x HTTP/1.1\r\nContent-Type: application/json\r\n", body,
                              std::chrono::seconds(3));

  ASSERT_TRUE(reply.ok()) << reply.error().message;
  EXPECT_EQ(reply.value(), (HttpReply{200, "fine"}));
  ASSERT_EQ(network.connections.size(), 1u);
  const auto& connection = network.connections[0];
  EXPECT_EQ(connection.sent,
            "POST /x HTTP/1.1\r\nContent-Type: application/json\r\n"
            "Host: 127.0.0.1:9091\r\n"
            "Content-Length: 16\r\n"
            "Connection: close\r\n"
            "\r\n" +
                body);
  EXPECT_EQ(connection.port, 9091);
  EXPECT_EQ(connection.connect_timeout, std::chrono::milliseconds(3000));
  EXPECT_EQ(connection.timeouts, std::chrono::milliseconds(3000));
  EXPECT_TRUE(connection.closed);
}

TEST(Exchange, EmptyBodyIsSentWithLengthZero) {
  FakeLoopbackNetwork network;
  network.answer("HTTP/1.1 204 No Content\r\n\r\n");
  ASSERT_TRUE(exchange(network, 80, "GET / HTTP/1.1\r\n", "", std::chrono::seconds(2)).ok());
  EXPECT_EQ(network.connections.at(0).sent,
            "GET / HTTP/1.1\r\nHost: 127.0.0.1:80\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

TEST(Exchange, EveryFailureIsReportedAndClosesTheConnection) {
  const TransportError reset{TransportError::Kind::system, "Connection reset by peer (os error 104)"};
  const TransportError refused{TransportError::Kind::connection_refused, "Connection refused (os error 111)"};
  using Answer = FakeLoopbackNetwork::Answer;
  struct Case {
    const char* what;
    Answer answer;
    TransportError error;
  };
  const Case cases[] = {
      {"refused", Answer{.connect_error = refused}, refused},
      {"connect timed out", Answer{.connect_error = connect_timed_out()}, connect_timed_out()},
      {"timeouts not set", Answer{.timeouts_error = reset}, reset},
      {"send failed", Answer{.send_error = reset}, reset},
      {"receive failed after a partial reply", Answer{.read_error = reset, .reply = "HTTP/1.1 200 OK\r\n\r\n"}, reset},
      {"no blank line", Answer{.reply = "HTTP/1.1 200 OK\r\n"}, not_an_http_response()},
      {"nothing at all", Answer{.reply = ""}, not_an_http_response()},
  };
  for (const auto& c : cases) {
    FakeLoopbackNetwork network;
    network.answer(c.answer);
    const auto reply = exchange(network, 9091, "GET / HTTP/1.1\r\n", "", std::chrono::seconds(2));
    ASSERT_FALSE(reply.ok()) << c.what;
    EXPECT_EQ(reply.error(), c.error) << c.what;
    for (const auto& connection : network.connections) EXPECT_TRUE(connection.closed) << c.what;
  }
  EXPECT_EQ(not_an_http_response().message, "not an HTTP response");
  EXPECT_EQ(connect_timed_out().message, "connection timed out");
}

}  // namespace
}  // namespace kestal
