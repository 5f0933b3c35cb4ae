#include "sys/platform_calls.h"

#include <atomic>
#include <cstdio>
#include <vector>

#include "sys/wide_text.h"

namespace kestal::win::platform {
namespace {

std::atomic<CallSink> sink{nullptr};

std::string hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(value));
  return text;
}

std::string text_or_dash(const wchar_t* text) { return text ? to_utf8(text) : std::string("-"); }

std::string window_class(HWND window) {
  wchar_t name[64] = {};
  if (!window || ::GetClassNameW(window, name, 64) == 0) return "-";
  return to_utf8(name);
}

std::string path_of(HANDLE file) {
  std::vector<wchar_t> path(32768);
  const DWORD length = ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= path.size()) return "?";
  std::wstring_view name(path.data(), length);
  // The path as a person would write it, without the long-path prefix the call adds.
  if (name.starts_with(L"\\\\?\\")) name.remove_prefix(4);
  return to_utf8(name);
}

}  // namespace

void set_call_sink(CallSink chosen) { sink.store(chosen); }

bool calls_recorded() { return sink.load() != nullptr; }

void note_call(const std::string& line) {
  if (const CallSink write = sink.load()) write(line);
}

BOOL AllowSetForegroundWindow(DWORD process) {
  if (calls_recorded()) note_call("AllowSetForegroundWindow " + std::to_string(process));
  return ::AllowSetForegroundWindow(process);
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (calls_recorded()) {
    note_call("ShellExecuteExW verb=" + text_or_dash(info->lpVerb) + " file=" + text_or_dash(info->lpFile) +
              " parameters=" + text_or_dash(info->lpParameters) + " folder=" + text_or_dash(info->lpDirectory) +
              " show=" + std::to_string(info->nShow));
  }
  return ::ShellExecuteExW(info);
}

BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT size) {
  if (calls_recorded()) {
    for (UINT k = 0; k < count; ++k) {
      note_call("RegisterRawInputDevices page=" + std::to_string(devices[k].usUsagePage) +
                " usage=" + std::to_string(devices[k].usUsage) + " flags=" + hex(devices[k].dwFlags) +
                " target=" + window_class(devices[k].hwndTarget));
    }
  }
  return ::RegisterRawInputDevices(devices, count, size);
}

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
  if (calls_recorded()) note_call(std::string("SetUnhandledExceptionFilter ") + (filter ? "set" : "cleared"));
  return ::SetUnhandledExceptionFilter(filter);
}

BOOL MoveFileExW(const wchar_t* from, const wchar_t* to, DWORD flags) {
  if (calls_recorded()) {
    note_call("MoveFileExW " + text_or_dash(from) + " -> " + text_or_dash(to) + " flags=" + hex(flags));
  }
  return ::MoveFileExW(from, to, flags);
}

BOOL FlushFileBuffers(HANDLE file) {
  if (calls_recorded()) note_call("FlushFileBuffers " + path_of(file));
  return ::FlushFileBuffers(file);
}

}  // namespace kestal::win::platform
