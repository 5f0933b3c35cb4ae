#pragma once
#include <windows.h>

#include <objbase.h>

#include "sys/com_functions.h"

namespace kestal::win {

// COM as a single-threaded apartment on the calling thread, for as long as the object lives:
// the shell's verbs and WebView2 need it. OLE1's DDE is left off, as the shell recommends. Only
// an initialisation that succeeded is undone.
class ComApartment {
 public:
  ComApartment() : result_(com_initialize(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) com_uninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  // Failed when the thread is already in another kind of apartment.
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

}  // namespace kestal::win
