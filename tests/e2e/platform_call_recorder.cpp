#include "platform_call_recorder.h"

#include <windows.h>

#include <string>

#include "app/restart_registration.h"
#include "sys/platform_calls.h"
#include "sys/wide_text.h"
#include "windows/title_bar.h"

namespace kestal::test {
namespace {

void append(const std::string& line) {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ::GetEnvironmentVariableW(L"KESTAL_TEST_PLATFORM_RECORD", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const HANDLE file = ::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(file);
}

// "DwmSetWindowAttribute {window class} {attribute} {value}", the window named by its class,
// since its number means nothing to the test.
HRESULT record_window_attribute(HWND window, DWORD attribute, const void* value, DWORD size) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  const std::string shown = size == sizeof(BOOL) ? std::to_string(*static_cast<const BOOL*>(value)) : "?";
  append("DwmSetWindowAttribute " + win::to_utf8(name) + " " + std::to_string(attribute) + " " + shown);
  return S_OK;
}

// "RegisterApplicationRestart {command line} {flags}".
HRESULT record_restart(PCWSTR command_line, DWORD flags) {
  append("RegisterApplicationRestart " + (command_line ? win::to_utf8(command_line) : std::string("-")) + " " +
         std::to_string(flags));
  return S_OK;
}

}  // namespace

void record_platform_calls() {
  win::set_window_attribute_setter(&record_window_attribute);
  win::set_restart_registrar(&record_restart);
  // These are made as well as written down: their effects that Wine does show stay in play.
  win::platform::set_call_sink(&append);
}

}  // namespace kestal::test
