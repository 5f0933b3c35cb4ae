// Times the loopback exchange against a minimal socket client sending the same request to
// the same service, and the processor time of one status poller pass.
//   kestal_bench_exchange PORT ROUNDS
#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "local/desk_status_source.h"
#include "local/http_exchange.h"
#include "local/status_poller.h"

namespace {

using Clock = std::chrono::steady_clock;

// Only the request line: request_text and exchange both take it as the head to build the full
// request from.
const char* const health_head = "GET /api/health HTTP/1.1\r\n";

// Answers every lookup with nothing, so the variables set on the machine cannot change what the
// status source does.
class NoEnvironment final : public kestal::Environment {
 public:
  std::optional<std::string> get(std::string_view) const override { return std::nullopt; }
};

// The plainest client: one blocking connect, one send, read until the peer closes.
bool minimal_client(std::uint16_t port, const std::string& request) {
#ifdef _WIN32
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
#else
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
#endif
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The && skips the send when the connect fails, and a send that takes only part of the request
  // counts as failure.
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::send(s, request.data(), static_cast<int>(request.size()), 0) == static_cast<int>(request.size());
  char buffer[4096];
  std::size_t total = 0;
  // Ends when the peer closes (0) or on an error (negative). No receive timeout is set, so the
  // service must close the connection after its answer.
  while (ok) {
    const auto got = ::recv(s, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
  }
#ifdef _WIN32
  ::closesocket(s);
#else
  ::close(s);
#endif
  return ok && total > 0;
}

// Kernel plus user time of the whole process since it began, all threads included, so only the
// difference of two readings is useful.
double process_cpu_ms() {
#ifdef _WIN32
  FILETIME created, ended, kernel, user;
  ::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user);
  // FILETIME counts units of 100 ns, 10,000 to a millisecond: 25,000 units give 2.5 ms.
  auto ms = [](FILETIME t) { return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4; };
  return ms(kernel) + ms(user);
#else
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
         usage.ru_stime.tv_usec / 1e3;
#endif
}

// Takes a copy, so sorting leaves the caller's order alone. Needs at least one value; with an even
// count it returns the upper middle one, v[2] of four.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double time_ms(F&& f) {
  const auto begin = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kestal_bench_exchange PORT ROUNDS\n");
    return 2;
  }
#ifdef _WIN32
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);
#endif
  const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  // Text that is not a number reads as 0 and becomes 3 rounds, which keeps the medians and the
  // later division valid.
  const int rounds = std::max(3, std::atoi(argv[2]));
  auto& network = kestal::system_loopback_network();
  // Built once, outside the timed calls, so the minimal client's figure holds socket work alone.
  const std::string request = kestal::request_text(port, health_head, "");

  std::vector<double> ours, minimal;
  for (int k = 0; k < rounds; ++k) {
    bool ok = true;
    ours.push_back(time_ms([&] { ok = kestal::exchange(network, port, health_head, "", std::chrono::seconds(2)).ok(); }));
    // The client stands left of && so that it runs, and is timed, even when the exchange before it
    // failed.
    minimal.push_back(time_ms([&] { ok = minimal_client(port, request) && ok; }));
    if (!ok) {
      std::fprintf(stderr, "the service on port %u did not answer\n", static_cast<unsigned>(port));
      return 1;
    }
  }
  std::printf("loopback exchange: %.3f ms, minimal client %.3f ms, ratio %.2f (median of %d)\n", median(ours),
              median(minimal), median(ours) / median(minimal), rounds);

  NoEnvironment env;
  kestal::DeskStatusSource source(kestal::DeskService{network, env, port});
  std::atomic<bool> refresh{false};
  kestal::StatusPoller poller(source, [](kestal::ApplicationEvent) { return true; }, refresh);
  poller.pass();  // the first pass also asks the update status; later ones are the usual three requests
  const double cpu_before = process_cpu_ms();
  // Processor time may advance in coarse steps, so one reading spans all passes and is divided by
  // their number.
  for (int k = 0; k < rounds; ++k) poller.pass();
  std::printf("status poller pass: %.3f ms of processor time (mean of %d)\n", (process_cpu_ms() - cpu_before) / rounds,
              rounds);
  return 0;
}
