/*
 * Implements loopback connections on POSIX sockets. connect works on a non-blocking socket so that
 * poll can bound the wait, then switches it back to blocking and moves the descriptor into a
 * PosixConnection, which closes it when destroyed. After that a send is bounded only by the
 * socket's own timeouts, so set_timeouts has to run before send_all, while receive measures its
 * wait with poll. Failed system calls come back as TransportError values built from the error
 * code.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <span>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include "local/loopback_socket.h"

namespace kestal {
namespace {

// Owns one socket descriptor.
class SocketFd {
 public:
  explicit SocketFd(int fd) : fd_(fd) {}
  SocketFd(SocketFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  SocketFd& operator=(SocketFd&& other) noexcept {
    if (this != &other) {
      // The descriptor held so far is closed first, or it would leak. The source is left with -1,
      // so its destructor closes nothing.
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  SocketFd(const SocketFd&) = delete;
  SocketFd& operator=(const SocketFd&) = delete;
  ~SocketFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

// Connection refused gets a kind of its own so that callers can tell it from other failures.
// Callers pass errno at once, before another call can overwrite it.
TransportError system_error(int code) {
  const auto kind = code == ECONNREFUSED ? TransportError::Kind::connection_refused : TransportError::Kind::system;
  return os_error(kind, std::system_category().message(code), static_cast<unsigned long>(code));
}

// F_SETFL replaces the whole set of status flags, so the current ones are read first and only
// O_NONBLOCK changes.
std::optional<TransportError> set_blocking(int fd, bool blocking) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return system_error(errno);
  const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  if (::fcntl(fd, F_SETFL, wanted) < 0) return system_error(errno);
  return std::nullopt;
}

// Waits for a non-blocking connect to finish; EINTR restarts the wait with the time left.
std::optional<TransportError> finish_connect(int fd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Rounding up keeps a remainder below one millisecond from turning into 0: with 0.4 ms left,
    // poll still waits 1 ms instead of the connect being given up early.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return connect_timed_out();
    pollfd wait{fd, POLLOUT, 0};
    // poll takes an int, so the wait is capped at 1,000,000,000 ms, about 11.5 days.
    const int ready = ::poll(&wait, 1, static_cast<int>(std::min<long long>(left, 1'000'000'000)));
    if (ready == 0) return connect_timed_out();
    if (ready < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    // Being ready only means that the attempt has ended, well or badly. SO_ERROR tells which: 0 is
    // connected, anything else is the error code of the failed connect.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) < 0) return system_error(errno);
    if (error != 0) return system_error(error);
    return std::nullopt;
  }
}

class PosixConnection final : public LoopbackConnection {
 public:
  explicit PosixConnection(SocketFd socket) : socket_(std::move(socket)) {}

  std::optional<TransportError> set_timeouts(std::chrono::milliseconds timeout) override {
    timeval limit{};
    // 1500 ms becomes 1 second and 500,000 microseconds. A limit of zero would switch the socket
    // timeout off, which is why the timeout has to be greater than zero.
    limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    limit.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    for (int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
      if (::setsockopt(socket_.get(), SOL_SOCKET, option, &limit, sizeof limit) < 0) return system_error(errno);
    }
    return std::nullopt;
  }

  std::optional<TransportError> send_all(std::string_view bytes) override {
    // One send may accept only part of the bytes, so that part is cut off the front and the rest
    // goes out in the next round. Empty input succeeds without a send.
    while (!bytes.empty()) {
      // MSG_NOSIGNAL: a service that closed early must give an error, not kill the app with SIGPIPE.
      const ssize_t sent = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        return system_error(errno);
      }
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return std::nullopt;
  }

  Transported<Receipt> receive(std::span<char> into, std::chrono::milliseconds wait) override {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
      // The time left is worked out anew in each round, so interrupted waits and false wake-ups
      // use up the one wait instead of restarting it.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return Receipt{Receipt::Kind::quiet};
      pollfd readable{socket_.get(), POLLIN, 0};
      const int ready = ::poll(&readable, 1, static_cast<int>(std::min<long long>(left, 1'000'000'000)));
      if (ready < 0) {
        if (errno == EINTR) continue;
        return system_error(errno);
      }
      if (ready == 0) return Receipt{Receipt::Kind::quiet};
      // Ready means a receive will not block; MSG_DONTWAIT keeps that true if the data went away.
      const ssize_t got = ::recv(socket_.get(), into.data(), into.size(), MSG_DONTWAIT);
      // Zero bytes mean the peer has closed its side. This holds only while the buffer has room
      // for at least one byte, because recv into an empty buffer can return 0 as well.
      if (got == 0) return Receipt{Receipt::Kind::end};
      if (got > 0) return Receipt{Receipt::Kind::bytes, static_cast<std::size_t>(got)};
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return system_error(errno);
    }
  }

 private:
  SocketFd socket_;
};

class PosixLoopbackNetwork final : public LoopbackNetwork {
 public:
  Transported<std::unique_ptr<LoopbackConnection>> connect(std::uint16_t port,
                                                           std::chrono::milliseconds timeout) override {
    // SocketFd owns the descriptor from here on, so each early return below closes it.
    // SOCK_CLOEXEC keeps it from staying open in programs that this process executes.
    SocketFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return system_error(errno);
    if (auto error = set_blocking(socket.get(), false)) return *error;

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
      // EINTR leaves a non-blocking connect running, just like EINPROGRESS.
      if (errno != EINPROGRESS && errno != EINTR) return system_error(errno);
      if (auto error = finish_connect(socket.get(), timeout)) return *error;
    }
    // send_all reports EAGAIN as an error, so on a non-blocking socket a full send buffer would
    // fail the request. A blocking send waits for room instead, up to the send timeout.
    if (auto error = set_blocking(socket.get(), true)) return *error;
    return std::unique_ptr<LoopbackConnection>(std::make_unique<PosixConnection>(std::move(socket)));
  }
};

}  // namespace

LoopbackNetwork& system_loopback_network() {
  // Created on first use and shared by all callers, which works because it holds no data of its
  // own.
  static PosixLoopbackNetwork network;
  return network;
}

}  // namespace kestal
