/*
 * Checks the HTTP client beneath the Desk calls: how raw bytes become a status and a body, and how
 * one request is sent and its reply read. An exchange connects, sets the timeouts, sends
 * everything and receives until the peer ends the connection; only then is the text parsed. The
 * result is either a reply or a TransportError, and the connection is closed in both cases. A size
 * cap and one overall time limit can stop the reading early. The fake network's clock is moved by
 * the script, so tests that span seconds run at once and give exact times.
 */
#include "local/http_exchange.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/local/fake_loopback_network.h"

namespace kestal {
namespace {

using test::FakeLoopbackNetwork;

// The status is the second word of the head, and line breaks and the no-break space also separate
// words. That is why "HTTP/1.1\r\n200" is accepted, while "HTTP/1.1200 OK" fails with OK as its
// second word.
TEST(ParseReply, CutsStatusAndBodyAtTheFirstBlankLine) {
  struct Case {
    // The text must start with "HTTP/1." in capitals, with nothing before it. Invalid UTF-8 in the
    // head refuses the reply, while in the body each bad part is replaced.
    std::string raw;
    // The status must fit in 16 bits: 65535 passes and 65536 doesn't. A plus sign and leading
    // zeros are allowed, a minus sign isn't. Headers are not acted on, so a chunked body keeps its
    // chunk sizes.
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
  // PrintToString escapes line breaks and odd bytes, which keeps a failing row readable.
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
  // The caller's lines stay first, the fixed ones follow, and one blank line ends the head.
  // Counting characters would announce 15 and cut off the closing brace of the body.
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
  // The fake sets this when the connection object is destroyed, so the exchange must have let go
  // of it before returning.
  EXPECT_TRUE(connection.closed);
}

TEST(Exchange, EmptyBodyIsSentWithLengthZero) {
  FakeLoopbackNetwork network;
  network.answer("HTTP/1.1 204 No Content\r\n\r\n");
  ASSERT_TRUE(exchange(network, 80, "GET / HTTP/1.1\r\n", "", std::chrono::seconds(2)).ok());
  // The length line is sent even for a GET with nothing to send.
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
  // The rows fail at successive steps: connecting, setting timeouts, sending, receiving and
  // parsing. In the row with a partial reply the text received would parse, but the reset still
  // wins, because a reply counts only once the peer has ended it.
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
    // A new network for each row, so the check on closed connections sees this row's only. A
    // failed connect leaves no record to check.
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

TEST(Exchange, RepliesAreCappedAndReadingStopsPastTheCap) {
  using Answer = FakeLoopbackNetwork::Answer;
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  // Makes a reply of the given total size, head included. The size must be at least the 19 bytes
  // of the head, or the subtraction would wrap around.
  const auto reply_of = [&](std::size_t size) { return head + std::string(size - head.size(), 'x'); };
  struct Case {
    const char* what;
    Answer answer;
    bool ok;
  };
  // The cap covers head and body together, so the longest body is 19 bytes short of it. In the
  // last row the peer never closes, so it is the size that must end the reading.
  const Case cases[] = {
      {"exactly the limit", Answer{.reply = reply_of(reply_limit)}, true},
      {"one byte over", Answer{.reply = reply_of(reply_limit + 1)}, false},
      {"5 MiB", Answer{.reply = reply_of(std::size_t{5} << 20)}, false},
      {"5 MiB in small pieces from a peer that never closes",
       Answer{.reply = reply_of(std::size_t{5} << 20), .piece = 1000, .stays_open = true}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeLoopbackNetwork network;
    network.answer(c.answer);
    const auto reply = exchange(network, 9091, "GET / HTTP/1.1\r\n", "", std::chrono::seconds(2));
    const auto& connection = network.connections.at(0);
    EXPECT_TRUE(connection.closed);
    if (c.ok) {
      ASSERT_TRUE(reply.ok()) << reply.error().message;
      EXPECT_EQ(reply.value().body.size(), reply_limit - head.size());
      continue;
    }
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), reply_too_large());
    // One byte past the cap is what tells a reply that is too long from one that just fits. The
    // fake hands over as much as is asked for, so a larger last receive would show up here.
    EXPECT_EQ(connection.delivered, reply_limit + 1) << "nothing is read past the first byte too many";
  }
  EXPECT_EQ(reply_too_large().message, "reply larger than 4 MiB");
}

TEST(Exchange, TheTimeoutBoundsTheWholeExchange) {
  using Answer = FakeLoopbackNetwork::Answer;
  using std::chrono::milliseconds;
  const std::string ok = "HTTP/1.1 200 OK\r\n\r\n{}";
  struct Case {
    const char* what;
    Answer answer;
    // Empty means that the exchange must succeed.
    std::optional<TransportError> error;
  };
  // At 300 ms a byte, six bytes arrive by 1800 ms; the seventh receive has 200 ms left, gets
  // nothing and ends at 2000. In the last row the 21 bytes come in five pieces, done at 1500 ms. A
  // reply that looks complete still times out if the peer doesn't end it.
  const Case cases[] = {
      {"a byte a second", Answer{.reply = ok + std::string(100, ' '), .piece = 1, .pause = milliseconds(1000)},
       reply_timed_out(std::chrono::seconds(2))},
      {"a byte every 300 ms, never silent for long", Answer{.reply = ok + std::string(100, ' '), .piece = 1,
                                                             .pause = milliseconds(300)},
       reply_timed_out(std::chrono::seconds(2))},
      {"the reply, then no end", Answer{.reply = ok, .stays_open = true}, reply_timed_out(std::chrono::seconds(2))},
      {"a peer that never answers", Answer{.stays_open = true}, reply_timed_out(std::chrono::seconds(2))},
      {"the connection took all the time", Answer{.reply = ok, .connect_takes = milliseconds(2000)},
       reply_timed_out(std::chrono::seconds(2))},
      {"pieces that end in time", Answer{.reply = ok, .piece = 5, .pause = milliseconds(300)}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeLoopbackNetwork network;
    network.answer(c.answer);
    const auto start = network.clock;
    const auto reply = exchange(network, 9091, "GET / HTTP/1.1\r\n", "", std::chrono::seconds(2));
    EXPECT_LE(network.clock - start, milliseconds(2000)) << "no receive may wait past the exchange's end";
    for (const auto& connection : network.connections) EXPECT_TRUE(connection.closed);
    if (!c.error) {
      ASSERT_TRUE(reply.ok()) << reply.error().message;
      EXPECT_EQ(reply.value(), (HttpReply{200, "{}"}));
      continue;
    }
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), *c.error);
  }
}

TEST(Exchange, EachReceiveWaitsOnlyForWhatIsLeftOfTheTime) {
  FakeLoopbackNetwork network;
  network.answer(FakeLoopbackNetwork::Answer{.reply = "HTTP/1.1 200 OK\r\n\r\n" + std::string(10, ' '),
                                             .piece = 1,
                                             .pause = std::chrono::milliseconds(700)});
  // A reply of 29 bytes at 700 ms each can't finish in two seconds.
  ASSERT_FALSE(exchange(network, 9091, "GET / HTTP/1.1\r\n", "", std::chrono::seconds(2)).ok());
  using std::chrono::milliseconds;
  // The first two bytes take 700 ms each, leaving 1300 and then 600. The third would need 700, so
  // that receive runs out at exactly 2000 ms and no fourth is made.
  EXPECT_EQ(network.connections.at(0).waits,
            (std::vector<milliseconds>{milliseconds(2000), milliseconds(1300), milliseconds(600)}));
}

TEST(Exchange, TimeErrorsNameTheTimeout) {
  EXPECT_EQ(reply_timed_out(std::chrono::seconds(2)).message, "no complete reply within 2 seconds");
  // One second takes the singular.
  EXPECT_EQ(reply_timed_out(std::chrono::seconds(1)).message, "no complete reply within 1 second");
  EXPECT_EQ(reply_timed_out(std::chrono::seconds(15)).kind, TransportError::Kind::timed_out);
}

}  // namespace
}  // namespace kestal
