/*
 * Checks the calls made to the local Desk service: the exact bytes and timeout of each request,
 * and the value made from each reply. The fixture writes a key file, points the environment at it
 * and puts a DeskService over a fake network; a test scripts replies, makes its calls and reads
 * back what was sent. Each connection uses up one scripted reply, so replies must be scripted in
 * the order the calls will need them. Once they run out a connection is refused, which several
 * tests use for their last check. Connection records pile up until cleared, so tests that call
 * repeatedly clear them before looking at the first one.
 */
#include "local/desk_api.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "core/fakes.h"
#include "core/local/fake_loopback_network.h"
#include "files/file_system.h"

namespace kestal {
namespace {

using test::FakeEnvironment;
using test::FakeLoopbackNetwork;
using test::TempFolder;
using std::chrono::milliseconds;

// The key, ticket and local value are each 64 lowercase hex digits. Tests below drop a character
// or switch to uppercase, and the value then counts as absent.
const std::string key = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string ticket = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";
const std::string local_value = "0000000000000000000000000000000000000000000000000000000000000abc";

// A Desk API over fake sockets, with a key file the test can fill or remove.
class DeskApi : public testing::Test {
 protected:
  // The service already exists when this body runs. That works because the variable and the key
  // file are read when a request is made, not when the service is built.
  DeskApi() {
    env.set("KESTAL_LOCAL_KEY_FILE", key_file.utf8());
    write_key(key);
  }
  void write_key(std::string_view text) { write_whole_file(key_file, text); }
  void remove_key() { remove_file(key_file); }

  // The request as sent, with the fixed lines an exchange adds.
  static std::string request(std::string_view head, std::string_view body) {
    // The head must already end in a line break. The length counts bytes, so a body of {} gives
    // Content-Length: 2.
    return std::string(head) + "Host: 127.0.0.1:4242\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + std::string(body);
  }
  // Uses at(), so a test that expected a connection but made none fails with an exception instead
  // of reading past the end.
  const std::string& sent(std::size_t connection = 0) const { return network.connections.at(connection).sent; }

  // The order of these members matters, since they are initialized from top to bottom: key_file
  // needs temp, and service needs network and env.
  TempFolder temp;
  FilePath key_file = temp.path() / "local-key";
  FakeEnvironment env;
  FakeLoopbackNetwork network;
  DeskService service{network, env, 4242};
};

// Built from key during start-up, which works because key is defined earlier in this same file. In
// a POST these two lines come after the content type.
const std::string with_key = "X-Kestal-Desk: 1\r\nX-Kestal-Local: " + key + "\r\n";
const std::string json = "Content-Type: application/json\r\n";

TEST_F(DeskApi, EachOperationSendsItsRequestWithItsTimeout) {
  struct Case {
    const char* what;
    // The calls differ in arguments and return type; wrapping each in a function that returns
    // nothing lets one table hold them all. Their results are checked in the tests further down.
    std::function<void(const DeskService&)> call;
    std::string head;
    std::string body;
    milliseconds timeout;
  };
  // The quotes in the user id must arrive escaped in the JSON body. The name is for display and
  // must not appear in the request at all.
  const Controller controller{"Phone", "fp-1", "user \"7\"", std::nullopt, false};
  const Case cases[] = {
      {"check_health", [](auto& s) { check_health(s); }, "GET /api/health HTTP/1.1\r\n", "", milliseconds(2000)},
      {"get_control", [](auto& s) { get_control(s); }, "GET /desk/control HTTP/1.1\r\n" + with_key, "",
       milliseconds(2000)},
      {"disconnect", [&](auto& s) { disconnect(s, controller); }, "POST /desk/disconnect HTTP/1.1\r\n" + json + with_key,
       R"({"fingerprint":"fp-1","user_id":"user \"7\""})", milliseconds(5000)},
      {"request_ticket", [](auto& s) { request_ticket(s, "k"); },
       "POST /desk/ticket HTTP/1.1\r\n" + json + "X-Kestal-Desk: 1\r\nX-Kestal-Local: k\r\n", "{}", milliseconds(3000)},
      {"start_update", [](auto& s) { start_update(s); }, "POST /desk/update HTTP/1.1\r\n" + json + with_key, "{}",
       milliseconds(15000)},
      {"get_update_status", [](auto& s) { get_update_status(s); }, "GET /desk/update HTTP/1.1\r\n" + with_key, "",
       milliseconds(3000)},
      {"quit_service", [](auto& s) { quit_service(s); }, "POST /desk/quit HTTP/1.1\r\n" + json + with_key, "{}",
       milliseconds(5000)},
  };
  for (const auto& c : cases) {
    // Without this, sent() would go on showing the first row's request.
    network.connections.clear();
    // An empty object is enough for each call to finish after one connection, even those that find
    // no usable member in it.
    network.answer_http("200 OK", "{}");
    c.call(service);
    ASSERT_EQ(network.connections.size(), 1u) << c.what;
    EXPECT_EQ(sent(), request(c.head, c.body)) << c.what;
    EXPECT_EQ(network.connections[0].port, 4242) << c.what;
    // One limit serves for both connecting and the socket timeouts. The second is an optional in
    // the fake, so a call that never set it fails the comparison as well.
    EXPECT_EQ(network.connections[0].connect_timeout, c.timeout) << c.what;
    EXPECT_EQ(network.connections[0].timeouts, c.timeout) << c.what;
  }
}

// The same env is used throughout and only the file changes, so a head that follows the file
// proves that the key is not cached.
TEST_F(DeskApi, DeskHeadReadsTheKeyAfreshAndGoesWithoutOne) {
  EXPECT_EQ(desk_head(env, "GET / HTTP/1.1\r\n"), "GET / HTTP/1.1\r\n" + with_key);
  const std::string other(64, 'a');
  write_key(other);
  EXPECT_EQ(desk_head(env, "S\r\n"), "S\r\nX-Kestal-Desk: 1\r\nX-Kestal-Local: " + other + "\r\n");
  // With 63 characters left the key is no longer valid. Its line is dropped, while the
  // X-Kestal-Desk line stays.
  write_key(key.substr(1));
  EXPECT_EQ(desk_head(env, "S\r\n"), "S\r\nX-Kestal-Desk: 1\r\n");

  remove_key();
  network.answer_http("200 OK", "{}");
  quit_service(service);
  EXPECT_EQ(sent(), request("POST /desk/quit HTTP/1.1\r\n" + json + "X-Kestal-Desk: 1\r\n", "{}"))
      << "requests still go out, without the key";
}

TEST_F(DeskApi, RequestBodiesAreCompactUtf8Json) {
  // An empty reply body will do, because a disconnect that gets status 200 succeeds whatever the
  // body holds.
  network.answer_http("200 OK", "");
  disconnect(service, Controller{"", "f\xC3\xA9\n\x01/", "\\", std::nullopt, false});
  const std::string body = "{\"fingerprint\":\"f\xC3\xA9\\n\\u0001/\",\"user_id\":\"\\\\\"}";
  EXPECT_EQ(sent(), request("POST /desk/disconnect HTTP/1.1\r\n" + json + with_key, body));

  network.connections.clear();
  network.answer_http("200 OK", "");
  // Byte FF can't occur in UTF-8. It becomes the replacement character, three bytes long, and
  // Content-Length must count those three.
  EXPECT_EQ(disconnect(service, Controller{"", "\xFF", "u", std::nullopt, false}), (RequestOutcome{true, ""}))
      << "text that is not UTF-8 is replaced, never thrown on";
  EXPECT_EQ(sent(), request("POST /desk/disconnect HTTP/1.1\r\n" + json + with_key,
                            "{\"fingerprint\":\"\xEF\xBF\xBD\",\"user_id\":\"u\"}"));
}

TEST_F(DeskApi, HealthNeedsStatus200AndTheExactStatusMember) {
  struct Case {
    std::string status;
    // The member is looked for as exact text, not through a JSON parser: a space after the colon
    // means the same in JSON, yet that row is unhealthy. Other members may stand before or after
    // it.
    std::string body;
    bool healthy;
  };
  const Case cases[] = {
      {"200 OK", R"({"status":"ok"})", true},
      {"200 OK", R"({"version":"1.2","status":"ok","uptime":5})", true},
      {"200 OK", R"({"status": "ok"})", false},
      {"200 OK", R"({"status":"OK"})", false},
      {"200 OK", "", false},
      {"503 Service Unavailable", R"({"status":"ok"})", false},
  };
  for (const auto& c : cases) {
    network.answer_http(c.status, c.body);
    EXPECT_EQ(check_health(service), c.healthy) << c.status << " " << c.body;
  }
  // The loop used up every scripted answer, so this connection is refused.
  EXPECT_FALSE(check_health(service)) << "nothing listening";
  // The head is never closed by a blank line. The failed exchange comes back as a plain false,
  // just like a bad status.
  network.answer("HTTP/1.1 200 OK\r\n");
  EXPECT_FALSE(check_health(service)) << "not an HTTP response";
}

TEST_F(DeskApi, ControllerIsBuiltByTheFieldRules) {
  // The two members a controller can't do without. They may be empty, but a missing one or one
  // that is not a string means no controller. The braces are left out so that each row can add
  // members of its own.
  const std::string ids = R"("fingerprint":"fp","user_id":"u")";
  struct Case {
    std::string body;
    // Only a JSON true for controlling gives a controller; "true" and 1 don't. A name that is
    // missing or not a string becomes "a device", while an empty name stays empty. A person of ""
    // is kept as a value, but null counts as none. For private, anything other than a JSON true is
    // false.
    std::optional<Controller> controller;
  };
  const Case cases[] = {
      {R"({"controlling":true,"name":"Phone","person":"Ann","private":true,)" + ids + "}",
       Controller{"Phone", "fp", "u", "Ann", true}},
      {R"({"controlling":true,)" + ids + "}", Controller{"a device", "fp", "u", std::nullopt, false}},
      {R"({"controlling":true,"name":"",)" + ids + "}", Controller{"", "fp", "u", std::nullopt, false}},
      {R"({"controlling":true,"person":"",)" + ids + "}", Controller{"a device", "fp", "u", "", false}},
      {R"({"controlling":true,"name":7,"person":null,"private":"true",)" + ids + "}",
       Controller{"a device", "fp", "u", std::nullopt, false}},
      {R"({"controlling":true,"fingerprint":"","user_id":""})", Controller{"a device", "", "", std::nullopt, false}},
      {R"({"controlling":true,"fingerprint":"fp"})", std::nullopt},
      {R"({"controlling":true,"fingerprint":"fp","user_id":5})", std::nullopt},
      {R"({"controlling":true,"user_id":"u"})", std::nullopt},
      {R"({"controlling":false,)" + ids + "}", std::nullopt},
      {R"({"controlling":"true",)" + ids + "}", std::nullopt},
      {R"({"controlling":1,)" + ids + "}", std::nullopt},
      {"{" + ids + "}", std::nullopt},
      {R"([{"controlling":true,)" + ids + "}]", std::nullopt},
      {R"({"controlling":true,)" + ids, std::nullopt},
      {"controlling", std::nullopt},
  };
  for (const auto& c : cases) {
    network.answer_http("200 OK", c.body);
    EXPECT_EQ(get_control(service), c.controller) << c.body;
  }
  // The table accepts this same body with status 200, so here the status alone decides.
  network.answer_http("500 Internal Server Error", R"({"controlling":true,)" + ids + "}");
  EXPECT_EQ(get_control(service), std::nullopt) << "status other than 200";
  EXPECT_EQ(get_control(service), std::nullopt) << "nothing listening";
}

TEST_F(DeskApi, DeeplyNestedReplyCannotOverflowTheStack) {
  // A parser that called itself once per bracket would need 300,000 nested calls and crash the
  // test program. At about 600,000 bytes the reply is still under the size limit, so it does reach
  // the parser.
  const std::string deep = std::string(300'000, '[') + std::string(300'000, ']');
  network.answer_http("200 OK", R"({"controlling":true,"fingerprint":"fp","user_id":"u","name":)" + deep + "}");
  EXPECT_EQ(get_control(service), (Controller{"a device", "fp", "u", std::nullopt, false}))
      << "nested members count as of another kind";
  // Here the brackets are never closed, so the document as a whole is invalid and the good members
  // that came before them don't count either.
  network.answer_http("200 OK", R"({"controlling":true,"fingerprint":"fp","user_id":"u","name":)" +
                                    std::string(300'000, '['));
  EXPECT_EQ(get_control(service), std::nullopt) << "truncated";
}

// Calls the function directly, with no network. A message that is a string wins even when empty; a
// number, a body that is not JSON or an array at the top falls back to the status, so 409 with a
// message of 7 gives "Kestal answered HTTP 409."
TEST_F(DeskApi, ErrorMessagePrefersTheServicesOwnMessage) {
  struct Case {
    std::uint16_t status;
    std::string body;
    std::string message;
  };
  const Case cases[] = {
      {409, R"({"message":"Someone else ended it."})", "Someone else ended it."},
      {409, R"({"message":""})", ""},
      {409, R"({"message":7})", "Kestal answered HTTP 409."},
      {500, "<html>Internal error</html>", "Kestal answered HTTP 500."},
      {500, R"([{"message":"x"}])", "Kestal answered HTTP 500."},
      {0, "", "Kestal answered HTTP 0."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_message(c.status, c.body), c.message) << c.body;
}

TEST_F(DeskApi, DisconnectOutcomes) {
  const Controller controller{"Phone", "fp", "u", std::nullopt, false};
  struct Case {
    std::string status;
    std::string body;
    RequestOutcome outcome;
  };
  // With status 200 the body is not looked at; with others it supplies the message if it can.
  const Case cases[] = {
      {"200 OK", "anything at all", {true, ""}},
      {"409 Conflict", R"({"message":"Already ended."})", {false, "Already ended."}},
      {"500 Internal Server Error", "<html>oops</html>", {false, "Kestal answered HTTP 500."}},
  };
  for (const auto& c : cases) {
    network.answer_http(c.status, c.body);
    EXPECT_EQ(disconnect(service, controller), c.outcome) << c.status;
  }
  // The scripted reply is empty, so the request goes out and the first receive fails. The caller
  // gets the transport's own text after a fixed opening.
  network.answer(FakeLoopbackNetwork::Answer{.read_error = TransportError{TransportError::Kind::system, "reset (os error 104)"}});
  EXPECT_EQ(disconnect(service, controller), (RequestOutcome{false, "Kestal didn't answer: reset (os error 104)"}));
}

TEST_F(DeskApi, UrlWithTicketPutsTheTicketInTheFragment) {
  struct Case {
    std::string address;
    std::string status;
    std::string body;
    std::string result;
  };
  // The one body that yields a ticket. Rows that use it and still expect a bare address fail for
  // another reason, such as status 201.
  const std::string ticket_body = R"({"ticket":")" + ticket + "\"}";
  // The ticket goes at the very end: after a query, which stays before the #, and joined with &
  // when the address already has a fragment. Browsers don't send the fragment to the server. If no
  // valid ticket comes back, the address is returned unchanged, so it can still be opened.
  const Case cases[] = {
      {"http://localhost:4242/", "200 OK", ticket_body, "http://localhost:4242/#kestal-local=" + ticket},
      {"http://localhost:4242/?link=phone", "200 OK", ticket_body,
       "http://localhost:4242/?link=phone#kestal-local=" + ticket},
      {"http://localhost:4242/#view", "200 OK", ticket_body, "http://localhost:4242/#view&kestal-local=" + ticket},
      {"http://localhost:4242/", "200 OK", R"({"ticket":"FFEEDDCCBBAA99887766554433221100FFEEDDCCBBAA99887766554433221100"})",
       "http://localhost:4242/"},
      {"http://localhost:4242/", "200 OK", R"({"ticket":")" + ticket.substr(1) + "\"}", "http://localhost:4242/"},
      {"http://localhost:4242/", "201 Created", ticket_body, "http://localhost:4242/"},
      {"http://localhost:4242/", "200 OK", "not json", "http://localhost:4242/"},
  };
  for (const auto& c : cases) {
    network.connections.clear();
    network.answer_http(c.status, c.body);
    EXPECT_EQ(url_with_ticket(service, c.address), c.result) << c.address << " " << c.body;
    // The request is the same in the failing rows, so the difference in result comes from the
    // reply alone.
    EXPECT_EQ(sent(), request("POST /desk/ticket HTTP/1.1\r\n" + json + with_key, "{}"));
  }
  EXPECT_EQ(url_with_ticket(service, "http://localhost:4242/"), "http://localhost:4242/") << "nothing listening";

  remove_key();
  network.connections.clear();
  // A good ticket is ready here, so if a connection were made it would succeed and show up in the
  // list.
  network.answer_http("200 OK", ticket_body);
  EXPECT_EQ(url_with_ticket(service, "http://localhost:4242/"), "http://localhost:4242/");
  EXPECT_TRUE(network.connections.empty()) << "no ticket is asked for without a key";
}

TEST_F(DeskApi, ClaimLocalTradesATicketWithoutSendingTheKey) {
  // Answers are taken in order: the first goes to the ticket request and the second to the claim.
  network.answer_http("200 OK", R"({"ticket":")" + ticket + "\"}");
  network.answer_http("200 OK", R"({"local":")" + local_value + "\"}");
  EXPECT_EQ(claim_local(service), local_value);
  ASSERT_EQ(network.connections.size(), 2u);
  EXPECT_EQ(sent(0), request("POST /desk/ticket HTTP/1.1\r\n" + json + with_key, "{}"));
  // The claim carries the ticket in its body and has no X-Kestal-Local line, so the key goes out
  // only in the first request.
  EXPECT_EQ(sent(1), request("POST /desk/claim HTTP/1.1\r\n" + json + "X-Kestal-Desk: 1\r\n",
                             R"({"ticket":")" + ticket + "\"}"));
  EXPECT_EQ(network.connections[1].timeouts, milliseconds(3000));
}

TEST_F(DeskApi, ClaimLocalGivesNoneOnAnyFailure) {
  const std::string ticket_body = R"({"ticket":")" + ticket + "\"}";
  struct Case {
    const char* what;
    std::string claim_status;
    std::string claim_body;
  };
  const Case cases[] = {
      {"uppercase value", "200 OK", R"({"local":"ABC0000000000000000000000000000000000000000000000000000000000000"})"},
      {"short value", "200 OK", R"({"local":"abc"})"},
      {"value not a string", "200 OK", R"({"local":1})"},
      {"refused claim", "403 Forbidden", R"({"local":")" + local_value + "\"}"},
  };
  for (const auto& c : cases) {
    // The ticket step succeeds in every row, which leaves the claim's reply as the cause of the
    // failure.
    network.answer_http("200 OK", ticket_body);
    network.answer_http(c.claim_status, c.claim_body);
    EXPECT_EQ(claim_local(service), std::nullopt) << c.what;
  }

  // The loop left eight records, two for each of its four rows; they must go before the count
  // below means anything.
  network.connections.clear();
  // This ticket doesn't have the 64-digit shape, so it counts as none and the exchange stops after
  // one connection.
  network.answer_http("200 OK", R"({"ticket":"nope"})");
  EXPECT_EQ(claim_local(service), std::nullopt);
  EXPECT_EQ(network.connections.size(), 1u) << "no claim without a ticket";

  remove_key();
  network.connections.clear();
  EXPECT_EQ(claim_local(service), std::nullopt);
  EXPECT_TRUE(network.connections.empty()) << "nothing is asked without a key";
}

TEST_F(DeskApi, StartUpdateOutcomes) {
  // Given for both 404 and 405, even when the reply has a message of its own.
  const std::string cannot = "This Kestal can't update from the tray. Open Kestal and choose Update now.";
  struct Case {
    std::string status;
    std::string body;
    RequestOutcome outcome;
  };
  // Only 202 means that the update has started. A 200 is a failure here, with the service's
  // message if it sent one. For 202, a body without a usable message gets the standard text, but
  // an empty message is kept.
  const Case cases[] = {
      {"202 Accepted", "", {true, "Downloading the update. Kestal restarts when it is installed."}},
      {"202 Accepted", "not json", {true, "Downloading the update. Kestal restarts when it is installed."}},
      {"202 Accepted", R"({"message":"Updating to 2.0."})", {true, "Updating to 2.0."}},
      {"202 Accepted", R"({"message":""})", {true, ""}},
      {"200 OK", "", {false, "Kestal answered HTTP 200."}},
      {"200 OK", R"({"message":"Already up to date."})", {false, "Already up to date."}},
      {"404 Not Found", R"({"message":"x"})", {false, cannot}},
      {"405 Method Not Allowed", "", {false, cannot}},
      {"409 Conflict", R"({"message":"An update is running."})", {false, "An update is running."}},
  };
  for (const auto& c : cases) {
    network.answer_http(c.status, c.body);
    EXPECT_EQ(start_update(service), c.outcome) << c.status << " " << c.body;
  }
  // No answer is left, so the text after the opening is the fake network's refusal.
  EXPECT_EQ(start_update(service), (RequestOutcome{false, "Kestal didn't answer: refused (os error 111)"}));
}

TEST_F(DeskApi, UpdateStatusIsBuiltByTheFieldRules) {
  struct Case {
    std::string body;
    std::optional<UpdateStatus> status;
  };
  // Only current is required, as a string that is not empty. An empty latest or error counts as
  // none, and an empty state becomes "idle", but an unknown state such as "paused" is passed on.
  // The method must be exactly "app": "App" and "app " both give false. Flags must be JSON
  // booleans, so "yes" and 1 count as false.
  const Case cases[] = {
      {R"({"current":"1.2.0","latest":"1.3.0","available":true,"method":"app","state":"downloading",)"
       R"("error":"disk full","prelogin_outdated":true})",
       UpdateStatus{"1.2.0", "1.3.0", true, true, "downloading", "disk full", true}},
      {R"({"current":"1.2.0"})", UpdateStatus{"1.2.0", std::nullopt, false, false, "idle", std::nullopt, false}},
      {R"({"current":"1.2.0","latest":"","available":true,"method":"App","state":"","error":""})",
       UpdateStatus{"1.2.0", std::nullopt, true, false, "idle", std::nullopt, false}},
      {R"({"current":"1.2.0","latest":13,"available":"yes","method":"app ","state":1,"prelogin_outdated":1})",
       UpdateStatus{"1.2.0", std::nullopt, false, false, "idle", std::nullopt, false}},
      {R"({"current":"1.2.0","state":"paused"})",
       UpdateStatus{"1.2.0", std::nullopt, false, false, "paused", std::nullopt, false}},
      {R"({"current":""})", std::nullopt},
      {R"({"current":1})", std::nullopt},
      {R"({"latest":"1.3.0"})", std::nullopt},
      {R"(["current","1.2.0"])", std::nullopt},
      {R"({"current":"1.2.0")", std::nullopt},
  };
  for (const auto& c : cases) {
    network.answer_http("200 OK", c.body);
    EXPECT_EQ(get_update_status(service), c.status) << c.body;
  }
  // The body would be enough with status 200; any details in a 404 are ignored.
  network.answer_http("404 Not Found", R"({"current":"1.2.0"})");
  EXPECT_EQ(get_update_status(service), std::nullopt);
}

TEST_F(DeskApi, QuitOutcomes) {
  using Kind = QuitOutcome::Kind;
  network.answer_http("200 OK", "");
  EXPECT_EQ(quit_service(service), (QuitOutcome{Kind::stopping, ""}));
  network.answer_http("500 Internal Server Error", R"({"message":"Busy installing."})");
  EXPECT_EQ(quit_service(service), (QuitOutcome{Kind::failed, "Busy installing."}));
  network.answer_http("500 Internal Server Error", "");
  EXPECT_EQ(quit_service(service), (QuitOutcome{Kind::failed, "Kestal answered HTTP 500."}));
  // A refused connection is not an error when quitting: there is nothing left to stop, so the
  // message is empty.
  EXPECT_EQ(quit_service(service), (QuitOutcome{Kind::not_running, ""})) << "nothing listening";
  // A timeout doesn't show that the service is gone, so unlike a refusal it is reported as a
  // failure.
  network.answer(FakeLoopbackNetwork::Answer{.connect_error = connect_timed_out()});
  EXPECT_EQ(quit_service(service), (QuitOutcome{Kind::failed, "Kestal didn't answer: connection timed out"}));
  network.answer("garbage");
  EXPECT_EQ(quit_service(service), (QuitOutcome{Kind::failed, "Kestal didn't answer: not an HTTP response"}));
}

}  // namespace
}  // namespace kestal
