#pragma once
#include <windows.h>

#include <objbase.h>

namespace kestal::win {

// Joins the calling thread to a single-threaded COM apartment, as WebView2 requires, and
// leaves it again only when joining succeeded.
class ComApartment {
 public:
  ComApartment() : joined_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComApartment() {
    if (joined_) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool joined_;
};

}  // namespace kestal::win
