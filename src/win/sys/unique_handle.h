/*
 * Owns Win32 handles and frees them when the owner is destroyed, reset or assigned over.
 * UniqueResource keeps the value and handles moves, while a traits struct supplies the empty value
 * and the freeing call, so kernel and file handles are distinct types though both are HANDLE. A
 * moved-from or released owner is empty, and an empty owner frees nothing.
 */
#pragma once
#include <windows.h>

#include <utility>

namespace kestal::win {

// One move-only owner per kind of handle; Traits says what an empty one is and how to free it.
template <class Traits>
class UniqueResource {
 public:
  using Value = typename Traits::Value;

  UniqueResource() = default;
  explicit UniqueResource(Value value) : value_(value) {}
  ~UniqueResource() { reset(); }
  UniqueResource(UniqueResource&& other) noexcept : value_(std::exchange(other.value_, Traits::empty())) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    // Without this test, moving an owner onto itself would free its handle and leave it empty.
    if (this != &other) {
      reset();
      value_ = std::exchange(other.value_, Traits::empty());
    }
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;

  Value get() const { return value_; }
  explicit operator bool() const { return value_ != Traits::empty(); }
  // Gives the handle up without freeing it; closing it is then the caller's task.
  Value release() { return std::exchange(value_, Traits::empty()); }
  // The old handle is freed first, so value must not be the one already held.
  void reset(Value value = Traits::empty()) {
    if (value_ != Traits::empty()) Traits::free(value_);
    value_ = value;
  }

 private:
  Value value_ = Traits::empty();
};

// For handles whose failure value is null; INVALID_HANDLE_VALUE would count as held here.
struct KernelHandleTraits {
  using Value = HANDLE;
  static Value empty() { return nullptr; }
  static void free(Value h) { ::CloseHandle(h); }
};
// Handles that report failure as INVALID_HANDLE_VALUE (files, snapshots).
struct FileHandleTraits {
  using Value = HANDLE;
  static Value empty() { return INVALID_HANDLE_VALUE; }
  static void free(Value h) { ::CloseHandle(h); }
};
struct IconTraits {
  using Value = HICON;
  static Value empty() { return nullptr; }
  static void free(Value h) { ::DestroyIcon(h); }
};
struct GdiObjectTraits {
  using Value = HGDIOBJ;
  static Value empty() { return nullptr; }
  static void free(Value h) { ::DeleteObject(h); }
};
struct WindowTraits {
  using Value = HWND;
  static Value empty() { return nullptr; }
  // DestroyWindow works only on the thread that created the window, so the owner must be destroyed
  // there.
  static void free(Value h) { ::DestroyWindow(h); }
};
struct RegistryKeyTraits {
  using Value = HKEY;
  static Value empty() { return nullptr; }
  static void free(Value h) { ::RegCloseKey(h); }
};
struct ModuleTraits {
  using Value = HMODULE;
  static Value empty() { return nullptr; }
  static void free(Value h) { ::FreeLibrary(h); }
};

using UniqueHandle = UniqueResource<KernelHandleTraits>;
using UniqueFile = UniqueResource<FileHandleTraits>;
using UniqueIcon = UniqueResource<IconTraits>;
using UniqueGdiObject = UniqueResource<GdiObjectTraits>;
using UniqueWindow = UniqueResource<WindowTraits>;
using UniqueModule = UniqueResource<ModuleTraits>;

}  // namespace kestal::win
