/*
 * Asks the window manager for a dark caption through a replaceable function pointer. dwmapi is
 * looked up at the first call that reaches the default setter, and its absence becomes an ordinary
 * failed HRESULT.
 */
#include "windows/title_bar.h"

#include "sys/module_function.h"

namespace kestal::win {
namespace {

using DwmSetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

HRESULT dwm_set_window_attribute(HWND window, DWORD attribute, const void* value, DWORD size) {
  // Loaded once and kept for the whole run, as an import would be.
  static const auto set = module_function<DwmSetWindowAttributeFn>(
      ::LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), "DwmSetWindowAttribute");
  return set ? set(window, attribute, value, size) : HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
}

WindowAttributeSetter attribute_setter = &dwm_set_window_attribute;

}  // namespace

void set_window_attribute_setter(WindowAttributeSetter setter) {
  attribute_setter = setter ? setter : &dwm_set_window_attribute;
}

void ask_for_dark_title_bar(HWND window) {
  const BOOL dark = TRUE;
  // The newer number goes first; only its refusal leads to the older one, whose result is ignored.
  if (SUCCEEDED(attribute_setter(window, dark_mode_attribute, &dark, sizeof dark))) return;
  attribute_setter(window, early_dark_mode_attribute, &dark, sizeof dark);
}

}  // namespace kestal::win
