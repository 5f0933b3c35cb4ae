#include "taskbar_recorder.h"

#include <windows.h>

#include <shobjidl.h>

#include <string>

#include "loader/com_object.h"
#include "sys/wide_text.h"
#include "web/com_ptr.h"
#include "windows/win_taskbar.h"

namespace kestal::test {
namespace {

std::wstring record_path() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ::GetEnvironmentVariableW(L"KESTAL_TEST_TASKBAR_RECORD", path, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

// "{call} {window class} {arguments}", the window named by its class, since its number means
// nothing to the test.
void record(const char* call, HWND window, const std::string& arguments = {}) {
  const std::wstring path = record_path();
  if (path.empty()) return;
  wchar_t name[64] = {};
  if (window) ::GetClassNameW(window, name, 64);
  std::string line = std::string(call) + " " + (name[0] ? win::to_utf8(name) : std::string("-"));
  if (!arguments.empty()) line += " " + arguments;
  line += "\n";
  const HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  ::CloseHandle(file);
}

class RecordingTaskbarList final : public webview_runtime::ComObject<ITaskbarList3> {
 public:
  HRESULT STDMETHODCALLTYPE HrInit() override {
    record("HrInit", nullptr);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetProgressValue(HWND window, ULONGLONG completed, ULONGLONG total) override {
    record("SetProgressValue", window, std::to_string(completed) + " " + std::to_string(total));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetProgressState(HWND window, TBPFLAG flags) override {
    record("SetProgressState", window, state_name(flags));
    return S_OK;
  }

  // Calls the program never makes.
  HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return unexpected("AddTab"); }
  HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return unexpected("DeleteTab"); }
  HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return unexpected("ActivateTab"); }
  HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return unexpected("SetActiveAlt"); }
  HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, WINBOOL) override { return unexpected("MarkFullscreenWindow"); }
  HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return unexpected("RegisterTab"); }
  HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return unexpected("UnregisterTab"); }
  HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return unexpected("SetTabOrder"); }
  HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return unexpected("SetTabActive"); }
  HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override {
    return unexpected("ThumbBarAddButtons");
  }
  HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override {
    return unexpected("ThumbBarUpdateButtons");
  }
  HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override {
    return unexpected("ThumbBarSetImageList");
  }
  HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override { return unexpected("SetOverlayIcon"); }
  HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return unexpected("SetThumbnailTooltip"); }
  HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return unexpected("SetThumbnailClip"); }

 private:
  static std::string state_name(TBPFLAG flags) {
    switch (flags) {
      case TBPF_NOPROGRESS:
        return "none";
      case TBPF_INDETERMINATE:
        return "indeterminate";
      case TBPF_NORMAL:
        return "normal";
      case TBPF_ERROR:
        return "error";
      case TBPF_PAUSED:
        return "paused";
    }
    return std::to_string(static_cast<int>(flags));
  }
  static HRESULT unexpected(const char* call) {
    record(call, nullptr);
    return E_NOTIMPL;
  }
  bool answers(REFIID id) const override {
    return webview_runtime::iid_in(id, {&IID_ITaskbarList, &IID_ITaskbarList2, &IID_ITaskbarList3});
  }
};

// Made the way the shell's list is made: created, then initialised before any other call.
win::ComPtr<ITaskbarList3> recording_taskbar_list() {
  auto list = win::ComPtr<ITaskbarList3>::adopt(new RecordingTaskbarList);
  if (FAILED(list->HrInit())) return {};
  return list;
}

}  // namespace

void record_taskbar_calls() { win::set_taskbar_list_source(&recording_taskbar_list); }

}  // namespace kestal::test
