/*
 * Talks to the local Kestal service over loopback HTTP: a function builds a request head and body,
 * `send` carries them with a timeout, and the reply is checked by status and read member by
 * member. Queries give false or an empty optional on any failure, so callers can't tell a refusal
 * from a service that is not there; actions return an outcome with a text to show. `desk_head`
 * adds the local key when there is one, while the ticket and claim requests write their headers
 * themselves, because the claim must go without the key.
 */
#include "local/desk_api.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "local/http_exchange.h"
#include "local/local_key.h"
#include "local/reply_json.h"

namespace kestal {
namespace {

using std::chrono::seconds;

constexpr std::string_view json_content = "Content-Type: application/json\r\n";

// Ends after a complete header line with no blank line, so callers can append more headers.
std::string post_start(std::string_view path) {
  return "POST " + std::string(path) + " HTTP/1.1\r\n" + std::string(json_content);
}

std::string get_start(std::string_view path) { return "GET " + std::string(path) + " HTTP/1.1\r\n"; }

// Compact JSON with members in the order given; text that is not UTF-8 is replaced rather than thrown on.
std::string json_body(const nlohmann::ordered_json& object) {
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Transported<HttpReply> send(const DeskService& service, std::string_view head, std::string_view body,
                            seconds timeout) {
  return exchange(service.network, service.port, head, body, timeout);
}

std::string didnt_answer(const TransportError& error) { return "Kestal didn't answer: " + error.message; }

// The members of a 200 reply; none for any other status or an unreadable body.
std::optional<ReplyMembers> ok_members(const Transported<HttpReply>& reply) {
  if (!reply.ok() || reply.value().status != 200) return std::nullopt;
  return read_reply_members(reply.value().body);
}

// A value that fails `is_hex64` counts as missing, so a malformed ticket is never put into an
// address or a later request.
std::optional<std::string> hex64_member(const Transported<HttpReply>& reply, std::string_view name) {
  const auto members = ok_members(reply);
  if (!members) return std::nullopt;
  auto value = members->string(name);
  if (!value || !is_hex64(*value)) return std::nullopt;
  return value;
}

// Makes an empty member and an absent one the same for the caller.
std::optional<std::string> non_empty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

}  // namespace

std::string desk_head(const Environment& env, std::string_view start) {
  std::string head(start);
  head += "X-Kestal-Desk: 1\r\n";
  // Without a key the request still goes out, just without this header.
  if (const auto key = local_key(env)) head += "X-Kestal-Local: " + *key + "\r\n";
  return head;
}

// This is a text match, not a parse: "status": "ok" with a space after the colon counts as
// unhealthy.
bool check_health(const DeskService& service) {
  const auto reply = send(service, get_start("/api/health"), "", seconds(2));
  return reply.ok() && reply.value().status == 200 &&
         reply.value().body.find(R"("status":"ok")") != std::string::npos;
}

std::optional<Controller> get_control(const DeskService& service) {
  const auto members = ok_members(send(service, desk_head(service.env, get_start("/desk/control")), "", seconds(2)));
  // A missing member compares unequal to true as well, so it counts as nobody in control.
  if (!members || members->boolean("controlling") != true) return std::nullopt;
  auto fingerprint = members->string("fingerprint");
  auto user_id = members->string("user_id");
  // Both are required because `disconnect` sends them back to name the control to end; the other
  // members may be absent.
  if (!fingerprint || !user_id) return std::nullopt;
  Controller controller;
  controller.name = members->string("name").value_or("a device");
  controller.fingerprint = std::move(*fingerprint);
  controller.user_id = std::move(*user_id);
  controller.person = members->string("person");
  controller.is_private = members->boolean("private").value_or(false);
  return controller;
}

RequestOutcome disconnect(const DeskService& service, const Controller& controller) {
  nlohmann::ordered_json body;
  body["fingerprint"] = controller.fingerprint;
  body["user_id"] = controller.user_id;
  const auto reply =
      send(service, desk_head(service.env, post_start("/desk/disconnect")), json_body(body), seconds(5));
  if (!reply.ok()) return {false, didnt_answer(reply.error())};
  if (reply.value().status == 200) return {true, ""};
  return {false, error_message(reply.value().status, reply.value().body)};
}

std::string error_message(std::uint16_t status, std::string_view body) {
  // An unreadable body, or one without a message, falls through, so a plain-text 503 gives "Kestal
  // answered HTTP 503."
  if (const auto members = read_reply_members(body)) {
    if (auto message = members->string("message")) return std::move(*message);
  }
  return "Kestal answered HTTP " + std::to_string(status) + ".";
}

// Takes the key as an argument, so callers check for one first and make no request without it.
std::optional<std::string> request_ticket(const DeskService& service, std::string_view key) {
  const std::string head =
      post_start("/desk/ticket") + "X-Kestal-Desk: 1\r\nX-Kestal-Local: " + std::string(key) + "\r\n";
  return hex64_member(send(service, head, "{}", seconds(3)), "ticket");
}

std::optional<std::string> page_ticket(const DeskService& service) {
  const auto key = local_key(service.env);
  if (!key) return std::nullopt;
  return request_ticket(service, *key);
}

std::string url_with_ticket(const DeskService& service, std::string_view address) {
  return address_with_ticket(address, page_ticket(service));
}

// Runs two requests in a row: the key buys a ticket, then the ticket buys the value. A missing key
// or a failure at either step ends it with none.
std::optional<std::string> claim_local(const DeskService& service) {
  const auto key = local_key(service.env);
  if (!key) return std::nullopt;
  const auto ticket = request_ticket(service, *key);
  if (!ticket) return std::nullopt;
  nlohmann::ordered_json body;
  body["ticket"] = *ticket;
  // Only the ticket proves the caller here; the key itself stays out of this request.
  const std::string head = post_start("/desk/claim") + "X-Kestal-Desk: 1\r\n";
  return hex64_member(send(service, head, json_body(body), seconds(3)), "local");
}

RequestOutcome start_update(const DeskService& service) {
  const auto reply = send(service, desk_head(service.env, post_start("/desk/update")), "{}", seconds(15));
  if (!reply.ok()) return {false, didnt_answer(reply.error())};
  const auto& [status, body] = reply.value();
  // Checked before the general status test, which would otherwise return the usual error text
  // instead of this advice.
  if (status == 404 || status == 405) {
    return {false, "This Kestal can't update from the tray. Open Kestal and choose Update now."};
  }
  if (status != 202) return {false, error_message(status, body)};
  if (const auto members = read_reply_members(body)) {
    if (auto message = members->string("message")) return {true, std::move(*message)};
  }
  return {true, "Downloading the update. Kestal restarts when it is installed."};
}

std::optional<UpdateStatus> get_update_status(const DeskService& service) {
  const auto members = ok_members(send(service, desk_head(service.env, get_start("/desk/update")), "", seconds(3)));
  if (!members) return std::nullopt;
  auto current = non_empty(members->string("current"));
  // The current version is the one member the status can't do without; the rest fall back, so a
  // reply with only `current` gives not available, state "idle" and no error.
  if (!current) return std::nullopt;
  UpdateStatus status;
  status.current = std::move(*current);
  status.latest = non_empty(members->string("latest"));
  status.available = members->boolean("available").value_or(false);
  status.via_app = members->string("method") == "app";
  status.state = non_empty(members->string("state")).value_or("idle");
  status.error = non_empty(members->string("error"));
  status.prelogin_outdated = members->boolean("prelogin_outdated").value_or(false);
  return status;
}

QuitOutcome quit_service(const DeskService& service) {
  const auto reply = send(service, desk_head(service.env, post_start("/desk/quit")), "{}", seconds(5));
  if (!reply.ok()) {
    // A refused connection means nothing listens on the port, so there is nothing to quit; a
    // timeout or other transport error can't show that and counts as failed.
    if (reply.error().kind == TransportError::Kind::connection_refused) return {QuitOutcome::Kind::not_running, ""};
    return {QuitOutcome::Kind::failed, didnt_answer(reply.error())};
  }
  if (reply.value().status == 200) return {QuitOutcome::Kind::stopping, ""};
  return {QuitOutcome::Kind::failed, error_message(reply.value().status, reply.value().body)};
}

}  // namespace kestal
