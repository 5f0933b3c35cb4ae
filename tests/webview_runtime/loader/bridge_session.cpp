#include "bridge_session.h"

#include <objbase.h>
#include <ws2tcpip.h>

#include "frame_decoder.h"
#include "module_instance.h"

namespace kestal::webview_runtime {
namespace {

constexpr UINT posted_work = WM_APP + 1;
constexpr wchar_t session_class[] = L"KestalWebViewRuntimeSession";

bool winsock_ready() {
  static const bool ready = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

}  // namespace

BridgeSocket& BridgeSocket::operator=(BridgeSocket&& other) noexcept {
  if (this != &other) {
    if (s_ != INVALID_SOCKET) ::closesocket(s_);
    s_ = std::exchange(other.s_, INVALID_SOCKET);
  }
  return *this;
}

BridgeSocket::~BridgeSocket() {
  if (s_ != INVALID_SOCKET) ::closesocket(s_);
}

std::optional<BridgeSocket> BridgeSocket::connect_to_bridge() {
  // Read from the process environment itself, so a test's SetEnvironmentVariable counts.
  char address[128];
  const DWORD length = ::GetEnvironmentVariableA("KESTAL_WEBVIEW_BRIDGE", address, sizeof address);
  if (length == 0 || length >= sizeof address || !winsock_ready()) return std::nullopt;
  const std::string text(address, length);
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(text.substr(0, colon).c_str(), text.substr(colon + 1).c_str(), &hints, &found) != 0)
    return std::nullopt;
  BridgeSocket socket(::socket(found->ai_family, found->ai_socktype, found->ai_protocol));
  const bool connected = socket && ::connect(socket.get(), found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0;
  // Calls and their records go out as small lines, one after another; WebView2 makes them
  // in-process, so none may wait behind Nagle's algorithm for the bridge's delayed acknowledgement.
  if (connected) {
    const BOOL no_delay = TRUE;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay), sizeof no_delay);
  }
  ::freeaddrinfo(found);
  if (!connected) return std::nullopt;
  return socket;
}

bool BridgeSocket::send_line(const nlohmann::json& message) {
  const std::string line = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::size_t sent = 0;
  while (sent < line.size()) {
    const int n = ::send(s_, line.data() + sent, static_cast<int>(line.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::shared_ptr<BridgeSession> BridgeSession::open() {
  auto socket = BridgeSocket::connect_to_bridge();
  if (!socket) return nullptr;
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &BridgeSession::window_proc;
    wc.hInstance = module_instance();
    wc.lpszClassName = session_class;
    return ::RegisterClassW(&wc) != 0;
  }();
  if (!registered) return nullptr;
  HWND window = ::CreateWindowExW(0, session_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module_instance(), nullptr);
  if (!window) return nullptr;
  std::shared_ptr<BridgeSession> session(new BridgeSession(std::move(*socket), window));
  ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(session.get()));
  session->reader_ = std::thread([raw = session.get()] { raw->read_lines(); });
  session->decoder_ = std::thread([raw = session.get()] { raw->decode_frames(); });
  return session;
}

BridgeSession::BridgeSession(BridgeSocket socket, HWND window)
    : socket_(std::move(socket)), window_(window), thread_id_(::GetCurrentThreadId()) {}

BridgeSession::~BridgeSession() {
  ::shutdown(socket_.get(), SD_BOTH);
  if (reader_.joinable()) reader_.join();
  {
    std::lock_guard lock(frames_lock_);
    frames_closed_ = true;
  }
  frames_waiting_.notify_all();
  if (decoder_.joinable()) decoder_.join();
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  if (::GetCurrentThreadId() == thread_id_)
    ::DestroyWindow(window_);
  else
    ::PostMessageW(window_, WM_CLOSE, 0, 0);
}

void BridgeSession::send(const nlohmann::json& message) {
  std::lock_guard lock(send_lock_);
  socket_.send_line(message);
}

void BridgeSession::record(const char* call, nlohmann::json args) {
  send({{"op", "record"}, {"call", call}, {"args", std::move(args)}});
}

void BridgeSession::request(nlohmann::json message, Reply on_reply) {
  if (connection_ended_) {
    post([on_reply = std::move(on_reply)] { on_reply({{"ok", false}, {"error", "the bridge is gone"}}); });
    return;
  }
  const long long id = ++next_request_;
  replies_.emplace(id, std::move(on_reply));
  message["id"] = id;
  send(message);
}

void BridgeSession::post(std::function<void()> work) {
  {
    std::lock_guard lock(queue_lock_);
    queue_.push_back(std::move(work));
  }
  ::PostMessageW(window_, posted_work, 0, 0);
}

void BridgeSession::attach_view(long long view, EventSink sink) { views_[view] = std::move(sink); }
void BridgeSession::detach_view(long long view) { views_.erase(view); }

void BridgeSession::read_lines() {
  std::string pending;
  char buffer[64 * 1024];
  for (;;) {
    const int n = ::recv(socket_.get(), buffer, sizeof buffer, 0);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      auto message = nlohmann::json::parse(pending.begin() + static_cast<std::ptrdiff_t>(start),
                                           pending.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
      if (message.is_discarded() || !message.is_object()) continue;
      if (message.value("ev", "") == "frame") {
        if (message.contains("png")) {
          const long long view = message.value("view", -1LL);
          std::lock_guard lock(frames_lock_);
          frames_[view] = std::move(message);
          frames_waiting_.notify_one();
        }
        continue;
      }
      post([this, message = std::move(message)]() mutable { deliver(std::move(message), nullptr); });
    }
    pending.erase(0, start);
  }
  post([this] { ended(); });
}

void BridgeSession::decode_frames() {
  // Off the environment's thread; WIC needs COM on this one.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  for (;;) {
    nlohmann::json message;
    {
      std::unique_lock lock(frames_lock_);
      frames_waiting_.wait(lock, [this] { return frames_closed_ || !frames_.empty(); });
      if (frames_closed_) break;
      message = std::move(frames_.begin()->second);
      frames_.erase(frames_.begin());
    }
    auto frame = decode_frame(message["png"].get<std::string>());
    message.erase("png");
    if (!frame) continue;
    post([this, message = std::move(message), frame = std::move(frame)]() mutable {
      // Once the bridge is gone its web views show no more pictures.
      if (!connection_ended_) deliver(std::move(message), std::move(frame));
    });
  }
  if (SUCCEEDED(com)) ::CoUninitialize();
}

void BridgeSession::deliver(nlohmann::json message, std::shared_ptr<Frame> frame) {
  if (message.contains("re")) {
    const auto found = replies_.find(message["re"].get<long long>());
    if (found == replies_.end()) return;
    Reply reply = std::move(found->second);
    replies_.erase(found);
    reply(message);
    return;
  }
  if (!message.contains("view")) {
    if (auto sink = environment_sink_) sink(message);
    return;
  }
  const auto view = views_.find(message.value("view", -1LL));
  if (view == views_.end()) return;
  EventSink sink = view->second;  // the sink may detach its own view
  sink(message, std::move(frame));
}

void BridgeSession::ended() {
  connection_ended_ = true;
  auto replies = std::move(replies_);
  replies_.clear();
  for (auto& [id, reply] : replies) reply({{"ok", false}, {"error", "the bridge closed the connection"}});
  // Without its bridge the browser is gone for every web view of the environment.
  auto views = views_;
  for (auto& [view, sink] : views) sink({{"ev", "processFailed"}, {"view", view}, {"kind", 0}}, nullptr);
}

void BridgeSession::run_posted() {
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(queue_lock_);
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      work();
    } catch (...) {
      // A malformed line or a throwing handler costs that one item, never the message loop.
    }
  }
}

LRESULT CALLBACK BridgeSession::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == posted_work) {
    auto* raw = reinterpret_cast<BridgeSession*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!raw) return 0;
    // Held so that a handler releasing the last web view cannot end the session under us.
    std::shared_ptr<BridgeSession> alive = raw->weak_from_this().lock();
    if (!alive) return 0;
    alive->run_posted();
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace kestal::webview_runtime
