// Exchanges over the platform's real sockets with a stand-in service on 127.0.0.1.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/fakes.h"
#include "core/local/scripted_service.h"
#include "local/desk_api.h"
#include "local/http_exchange.h"

namespace kestal {
namespace {

using test::ScriptedService;
using std::chrono::seconds;

LoopbackNetwork& sockets() { return system_loopback_network(); }

bool is_os_error_text(const std::string& text) {
  return std::regex_match(text, std::regex(R"(\S.* \(os error [0-9]+\))"));
}

TEST(LoopbackExchange, RequestArrivesWholeAndReplyIsReadToTheEnd) {
  const std::string body(300'000, 'b');  // more than one socket buffer holds at once
  ScriptedService service("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body);
  const std::string head = "POST /desk/x HTTP/1.1\r\nContent-Type: application/json\r\n";

  const auto reply = exchange(sockets(), service.port(), head, "{\"a\":\"\xC3\xA9\"}", seconds(5));

  ASSERT_TRUE(reply.ok()) << reply.error().message;
  EXPECT_EQ(reply.value().status, 200);
  EXPECT_EQ(reply.value().body, body);
  EXPECT_EQ(service.request(), request_text(service.port(), head, "{\"a\":\"\xC3\xA9\"}"));
}

TEST(LoopbackExchange, NothingListeningIsRefusedAtOnce) {
  const auto reply = exchange(sockets(), test::unused_loopback_port(), "GET / HTTP/1.1\r\n", "", seconds(2));
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().kind, TransportError::Kind::connection_refused) << reply.error().message;
  EXPECT_TRUE(is_os_error_text(reply.error().message)) << reply.error().message;
}

TEST(LoopbackExchange, ServiceThatNeverAnswersRunsIntoTheTimeout) {
  ScriptedService service("", ScriptedService::Then::stay_silent);
  const auto reply = exchange(sockets(), service.port(), "GET / HTTP/1.1\r\n", "", seconds(1));
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), reply_timed_out(seconds(1)));
  EXPECT_FALSE(service.request().empty()) << "the request was sent before the wait";
}

TEST(LoopbackExchange, ServiceThatTricklesRunsIntoTheTimeoutOfTheWholeExchange) {
  // Each byte comes well within the timeout, but the reply would take far longer than it.
  const std::string reply_text = "HTTP/1.1 200 OK\r\n\r\n{\"status\":\"ok\"}";
  ScriptedService service(reply_text, ScriptedService::Then::trickle, std::chrono::milliseconds(400));
  const auto reply = exchange(sockets(), service.port(), "GET / HTTP/1.1\r\n", "", seconds(1));
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), reply_timed_out(seconds(1)));
  EXPECT_LT(service.sent(), reply_text.size()) << "the exchange gave up before the reply ended";
}

TEST(LoopbackExchange, ServiceThatSendsTooMuchIsCutOffPastTheCap) {
  ScriptedService service("HTTP/1.1 200 OK\r\n\r\n" + std::string(std::size_t{5} << 20, 'x'));
  const auto reply = exchange(sockets(), service.port(), "GET / HTTP/1.1\r\n", "", seconds(5));
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), reply_too_large());
}

TEST(LoopbackExchange, ServiceThatClosesWithoutAReplyGaveNoHttpResponse) {
  ScriptedService service("", ScriptedService::Then::close_without_reply);
  const auto reply = exchange(sockets(), service.port(), "GET / HTTP/1.1\r\n", "", seconds(5));
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), not_an_http_response());
}

TEST(LoopbackExchange, DeskOperationsOverRealSockets) {
  test::FakeEnvironment no_key;
  {
    ScriptedService service("HTTP/1.1 200 OK\r\n\r\n{\"status\":\"ok\"}");
    EXPECT_TRUE(check_health(DeskService{sockets(), no_key, service.port()}));
  }
  {
    ScriptedService service(
        "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n"
        R"({"controlling":true,"fingerprint":"fp","user_id":"u","name":"Phone"})");
    EXPECT_EQ(get_control(DeskService{sockets(), no_key, service.port()}),
              (Controller{"Phone", "fp", "u", std::nullopt, false}));
  }
  const DeskService stopped{sockets(), no_key, test::unused_loopback_port()};
  EXPECT_EQ(quit_service(stopped), (QuitOutcome{QuitOutcome::Kind::not_running, ""}));
  EXPECT_FALSE(check_health(stopped));
}

}  // namespace
}  // namespace kestal
