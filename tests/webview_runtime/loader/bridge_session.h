// One environment's line-delimited JSON connection to the bridge. A reader thread takes the
// bridge's lines and posts them to a hidden window of the environment's thread, so every reply
// and event is handled there, from that thread's message loop, as WebView2 does. Frames are
// decoded on a thread of their own, so that no reply or event waits behind a picture: in
// WebView2 the pictures come from another process and hold up nothing the program asked for.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kestal::webview_runtime {

// A connected loopback socket; closed once.
class BridgeSocket {
 public:
  BridgeSocket() = default;
  explicit BridgeSocket(SOCKET s) : s_(s) {}
  BridgeSocket(BridgeSocket&& other) noexcept : s_(std::exchange(other.s_, INVALID_SOCKET)) {}
  BridgeSocket& operator=(BridgeSocket&& other) noexcept;
  BridgeSocket(const BridgeSocket&) = delete;
  BridgeSocket& operator=(const BridgeSocket&) = delete;
  ~BridgeSocket();
  SOCKET get() const { return s_; }
  explicit operator bool() const { return s_ != INVALID_SOCKET; }

  // Connects to the address in KESTAL_WEBVIEW_BRIDGE ("127.0.0.1:PORT").
  static std::optional<BridgeSocket> connect_to_bridge();
  bool send_line(const nlohmann::json& message);

 private:
  SOCKET s_ = INVALID_SOCKET;
};

// Decoded frame pixels, top-down 32-bit BGRA.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

class BridgeSession : public std::enable_shared_from_this<BridgeSession> {
 public:
  using Reply = std::function<void(const nlohmann::json&)>;
  using EventSink = std::function<void(const nlohmann::json&, std::shared_ptr<Frame>)>;

  // Connects and starts reading; nullptr when the bridge cannot be reached.
  static std::shared_ptr<BridgeSession> open();
  ~BridgeSession();
  BridgeSession(const BridgeSession&) = delete;
  BridgeSession& operator=(const BridgeSession&) = delete;

  // Sends a request; on_reply runs later on the session's thread with the bridge's answer
  // ({"ok":false,"error":...} when the connection ends first).
  void request(nlohmann::json message, Reply on_reply);
  void send(const nlohmann::json& message);
  // Records a call of the program for tests to read from the bridge.
  void record(const char* call, nlohmann::json args = nlohmann::json::object());
  // Runs work on the session's thread from its message loop, never inside the caller's call.
  void post(std::function<void()> work);

  void attach_view(long long view, EventSink sink);
  // Events of the environment itself (they name no web view).
  void set_environment_sink(std::function<void(const nlohmann::json&)> sink) { environment_sink_ = std::move(sink); }
  void detach_view(long long view);
  DWORD thread_id() const { return thread_id_; }

 private:
  BridgeSession(BridgeSocket socket, HWND window);
  void read_lines();
  void decode_frames();
  void deliver(nlohmann::json message, std::shared_ptr<Frame> frame);
  void ended();
  void run_posted();
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  BridgeSocket socket_;
  std::mutex send_lock_;
  HWND window_;
  DWORD thread_id_;
  std::thread reader_;
  std::thread decoder_;
  // The newest undecoded frame of each web view: an older one would be painted over unseen.
  std::mutex frames_lock_;
  std::condition_variable frames_waiting_;
  std::map<long long, nlohmann::json> frames_;
  bool frames_closed_ = false;
  std::mutex queue_lock_;
  std::deque<std::function<void()>> queue_;
  // Touched only on the session's thread.
  long long next_request_ = 0;
  std::map<long long, Reply> replies_;
  std::map<long long, EventSink> views_;
  std::function<void(const nlohmann::json&)> environment_sink_;
  bool connection_ended_ = false;
};

}  // namespace kestal::webview_runtime
