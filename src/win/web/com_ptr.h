#pragma once
#include <windows.h>

#include <unknwn.h>

#include <utility>

#include "sys/com_functions.h"

namespace kestal::win {

// The one owner of a COM interface pointer: releases it once, moves, never copies.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference the caller already holds (an out-parameter, a new object).
  static ComPtr adopt(T* raw) {
    ComPtr p;
    p.raw_ = raw;
    return p;
  }
  ~ComPtr() { reset(); }
  ComPtr(ComPtr&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      raw_ = std::exchange(other.raw_, nullptr);
    }
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  T* get() const { return raw_; }
  T* operator->() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  // For out-parameters: drops what is held and hands out the slot.
  T** put() {
    reset();
    return &raw_;
  }
  void reset() {
    if (raw_) std::exchange(raw_, nullptr)->Release();
  }

  // Asks the object for another of its interfaces; empty when it has none.
  template <class U>
  ComPtr<U> query(const IID& id) const {
    ComPtr<U> other;
    if (raw_ && FAILED(raw_->QueryInterface(id, reinterpret_cast<void**>(other.put())))) other.reset();
    return other;
  }

 private:
  T* raw_ = nullptr;
};

// The text of a string the platform allocated with CoTaskMemAlloc, freed here.
class CoTaskText {
 public:
  CoTaskText() = default;
  ~CoTaskText() { com_task_free(text_); }
  CoTaskText(const CoTaskText&) = delete;
  CoTaskText& operator=(const CoTaskText&) = delete;
  LPWSTR* put() {
    com_task_free(std::exchange(text_, nullptr));
    return &text_;
  }
  const wchar_t* get() const { return text_; }

 private:
  LPWSTR text_ = nullptr;
};

}  // namespace kestal::win
