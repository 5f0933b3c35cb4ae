#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ground/desk_records.h"
#include "ground/environment.h"
#include "ground/local_requests.h"
#include "local/loopback_socket.h"

namespace kestal {

// The local service as the Desk API reaches it: its port, the sockets to get there, and the
// environment that locates the local key, which is read afresh for each request.
struct DeskService {
  LoopbackNetwork& network;
  const Environment& env;
  std::uint16_t port = 0;
};

// The request start followed by "X-Kestal-Desk: 1" and, when there is a local key, "X-Kestal-Local".
std::string desk_head(const Environment& env, std::string_view start);

// GET /api/health answered 200 with "status":"ok" written exactly so somewhere in the body.
bool check_health(const DeskService& service);

// Who controls this PC; none when nobody does, and on any failure.
std::optional<Controller> get_control(const DeskService& service);

// Asks the service to end the given control.
RequestOutcome disconnect(const DeskService& service, const Controller& controller);

// The service's own "message" member when the body has one, else "Kestal answered HTTP {status}.".
std::string error_message(std::uint16_t status, std::string_view body);

// A one-time ticket for the web app, issued to the holder of the key; none on any failure.
std::optional<std::string> request_ticket(const DeskService& service, std::string_view key);

// A ticket for the web app with the local key read afresh; none without a key or a ticket.
std::optional<std::string> page_ticket(const DeskService& service);

// The address with a fresh ticket in its fragment; unchanged when there is no key or no ticket.
std::string url_with_ticket(const DeskService& service, std::string_view address);

// A fresh local value for the loaded web app, traded for a ticket without sending the key.
std::optional<std::string> claim_local(const DeskService& service);

// Asks the service to download and install an update; success carries the text to show.
RequestOutcome start_update(const DeskService& service);

// The service's update state; none on any failure.
std::optional<UpdateStatus> get_update_status(const DeskService& service);

// Asks the service to quit.
QuitOutcome quit_service(const DeskService& service);

}  // namespace kestal
