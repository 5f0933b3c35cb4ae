// The COM plumbing every object of the test loader shares: reference counts, interface lookup,
// handler lists and the string conversions of the WebView2 API.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <WebView2.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "sys/wide_text.h"

namespace kestal::webview_runtime {

// Owns one reference to a COM object; move-only so a reference is released exactly once.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(T* adopted) : p_(adopted) {}
  static ComRef add_ref(T* p) {
    if (p) p->AddRef();
    return ComRef(p);
  }
  ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) reset(std::exchange(other.p_, nullptr));
    return *this;
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() { reset(); }
  void reset(T* p = nullptr) {
    if (p_) p_->Release();
    p_ = p;
  }
  T* get() const { return p_; }
  // For out-parameters: releases what is held and hands out the slot.
  T** put() {
    reset();
    return &p_;
  }
  T* detach() { return std::exchange(p_, nullptr); }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// Every COM object of the runtime counts itself, so a test sees a leak, and a Release past zero
// (a reference the program gave back twice) is recorded as a fault instead of freeing twice.
struct ObjectCounts {
  std::atomic<long> alive{0};
  std::atomic<long> over_released{0};
  // Told when the first object comes, the last one goes and at every Release past zero, so that
  // a test of a whole program can read how it left the runtime; never called from DllMain.
  void (*report)(long alive, long over_released) = nullptr;

  void came() {
    if (++alive == 1) tell();
  }
  void went() {
    if (--alive == 0) tell();
  }
  void released_past_zero() {
    ++over_released;
    tell();
  }

 private:
  void tell() const {
    if (report) report(alive.load(), over_released.load());
  }
};
inline ObjectCounts& object_counts() {
  static ObjectCounts counts;
  return counts;
}

// Reference counting and QueryInterface for an object implementing Primary and the interfaces
// Primary derives from, whose IIDs the derived class lists in iids().
template <class Primary>
class ComObject : public Primary {
 public:
  ComObject() { object_counts().came(); }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() { object_counts().went(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || answers(riid)) {
      *out = static_cast<Primary*>(this);
      this->AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG now = refs_.load();
    do {
      if (now == 0) {
        object_counts().released_past_zero();
        return 0;
      }
    } while (!refs_.compare_exchange_weak(now, now - 1));
    if (now == 1) delete this;
    return now - 1;
  }

 protected:
  virtual bool answers(REFIID riid) const = 0;

 private:
  std::atomic<ULONG> refs_{1};
};

// A handler reference that a copyable callback can carry until the one call it makes.
template <class Handler>
using SharedHandler = std::shared_ptr<ComRef<Handler>>;
template <class Handler>
SharedHandler<Handler> share(Handler* handler) {
  return std::make_shared<ComRef<Handler>>(ComRef<Handler>::add_ref(handler));
}

inline bool iid_in(REFIID riid, std::initializer_list<const IID*> iids) {
  for (const IID* iid : iids)
    if (IsEqualIID(riid, *iid)) return true;
  return false;
}

// The handlers registered for one event; each holds a reference until removed or cleared.
template <class Handler>
class HandlerList {
 public:
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (!handler || !token) return E_POINTER;
    const std::int64_t id = ++last_;
    handlers_.emplace(id, ComRef<Handler>::add_ref(handler));
    token->value = id;
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    handlers_.erase(token.value);
    return S_OK;
  }
  void clear() { handlers_.clear(); }
  // Calls every handler registered now, in registration order; a handler may add or remove
  // handlers while this runs, so each is held for the length of its own call.
  template <class... Args>
  void raise(Args... args) {
    std::map<std::int64_t, Handler*> now;
    for (auto& [id, ref] : handlers_) now.emplace(id, ref.get());
    for (auto& [id, handler] : now) {
      if (!handlers_.contains(id)) continue;
      ComRef<Handler> held = ComRef<Handler>::add_ref(handler);
      held->Invoke(args...);
    }
  }

 private:
  std::map<std::int64_t, ComRef<Handler>> handlers_;
  std::int64_t last_ = 0;
};

// The program's own conversions, where a missing string reads as empty.
inline std::string utf8(const wchar_t* text) { return text ? win::to_utf8(text) : std::string(); }
inline std::wstring wide(const std::string& text) { return win::to_wide(text); }
// A getter's answer: E_POINTER without a place to put the value, as every WebView2 getter.
template <class T, class V>
HRESULT put_out(T* out, V value) {
  if (!out) return E_POINTER;
  *out = static_cast<T>(value);
  return S_OK;
}
// A string the caller frees with CoTaskMemFree, as every WebView2 string out-parameter is.
HRESULT co_task_string(const std::string& text, LPWSTR* out);

// WebView2 answers calls on a closed web view with this.
inline constexpr HRESULT closed_error = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

}  // namespace kestal::webview_runtime
