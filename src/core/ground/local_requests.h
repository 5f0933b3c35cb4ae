#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestal {

// A request to the local service that the main loop needs answered. It runs on a thread of its
// own, since the service may take seconds to answer, and comes back as one LocalAnswer.
struct LocalRequest {
  enum class Ask {
    Health,  // whether the service answers
    Ticket,  // a one-time ticket for the web app, with the local key
    Claim,   // a fresh local value for the loaded web app
  };
  // Whom the answer is for.
  enum class For {
    MainWindow,  // the main window numbered `main_window`; dropped once that window is gone
    NoWindow,    // an opening that made no window: whether to start the service, or the web
                 // app's page at `address` opened outside
    SignIn,      // the check a while after a start at sign-in
  };
  Ask ask = Ask::Health;
  For for_ = For::MainWindow;
  // Which main window asked (MainWindow).
  std::uint64_t main_window = 0;
  // The page of the web app the ticket goes into (NoWindow).
  std::string address;

  bool operator==(const LocalRequest&) const = default;
};

// What the service said to a LocalRequest: `healthy` for a health check, the ticket or the
// local value in `value` (none on any failure, or when no thread could ask).
struct LocalAnswer {
  LocalRequest request;
  bool healthy = false;
  std::optional<std::string> value;
};

// The address with the ticket in its fragment, as "kestal-local={ticket}" after "#", or after "&"
// when the address has a fragment already; unchanged without a ticket.
inline std::string address_with_ticket(std::string_view address, const std::optional<std::string>& ticket) {
  std::string out(address);
  if (!ticket) return out;
  out += address.find('#') == std::string_view::npos ? "#" : "&";
  out += "kestal-local=";
  out += *ticket;
  return out;
}

}  // namespace kestal
