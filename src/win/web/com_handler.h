#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

#include "web/com_ptr.h"

namespace kestal::win {

// The reference counting and interface lookup of a COM object of ours that implements one
// interface; it deletes itself with its last reference.
template <class InterfaceType, const IID& Id>
class ComUnknown : public InterfaceType {
 public:
  using Interface = InterfaceType;
  ComUnknown() = default;
  ComUnknown(const ComUnknown&) = delete;
  ComUnknown& operator=(const ComUnknown&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, Id)) {
      *out = static_cast<InterfaceType*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComUnknown() = default;

 private:
  std::atomic<ULONG> references_{1};
};

template <class Interface, const IID& Id, class Invoke = decltype(&Interface::Invoke)>
class ComHandler;

// A completion or event handler handed to WebView2: a COM object around a function, with the
// reference counting of COM. Nothing the function throws crosses back into the platform.
template <class InterfaceType, const IID& Id, class... Args>
class ComHandler<InterfaceType, Id, HRESULT (STDMETHODCALLTYPE InterfaceType::*)(Args...)> final
    : public ComUnknown<InterfaceType, Id> {
 public:
  explicit ComHandler(std::function<HRESULT(Args...)> function) : function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      return function_(args...);
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  ~ComHandler() override = default;
  std::function<HRESULT(Args...)> function_;
};

}  // namespace kestal::win
