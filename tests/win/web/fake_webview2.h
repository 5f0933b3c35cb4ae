#pragma once
// A scripted stand-in for the WebView2 runtime's COM objects, for the backend's tests. Its
// objects are built in C style (fake_webview2.cpp) so that only the members the backend is
// meant to call need writing; any other member records an unexpected call.
#include <windows.h>

#include <string>
#include <vector>

namespace kestal::test::fake_webview2 {

// Every call the backend made, in order: "Controller.put_Bounds", "WebView.Navigate http://...".
std::vector<std::string>& calls();
// The additional browser arguments of the last environment's options.
std::string& browser_arguments();
// References the backend still holds on the fake's objects and handlers it registered.
long outstanding_references();
long registered_handlers();
void reset();

// What the next environment and controller creations answer at once.
void set_create_environment_result(HRESULT result);
void set_controller_interfaces(bool controller2, bool controller3);
// Whether the environment answers for ICoreWebView2Environment5 (BrowserProcessExited); it does
// until told otherwise.
void set_environment5(bool present);

// Completions and events, as WebView2 would deliver them later from the message loop.
void complete_environment(HRESULT result);
void complete_controller(HRESULT result);
// Completes the oldest document-script addition still waiting.
void complete_script(HRESULT result);
bool raise_navigation_starting(const wchar_t* uri);  // true when the backend cancelled it
bool raise_new_window(const wchar_t* uri);           // true when the backend marked it handled
void raise_web_message(const wchar_t* text);
void raise_title(const wchar_t* title);
void raise_navigation_completed(const wchar_t* source, bool success, int http_status, int web_error);
int raise_permission(int kind, const wchar_t* uri);  // the state the backend set (0: default)
int last_saves_in_profile();  // what the backend put in SavesInProfile at the last request (-1: nothing)
void raise_process_failed(int kind);
void raise_full_screen(bool has_element);
void raise_new_browser_version();
// Every environment's BrowserProcessExited handlers hear that the browser's processes are gone.
void raise_browser_process_exited();

}  // namespace kestal::test::fake_webview2

extern "C" {
HRESULT STDAPICALLTYPE fake_create_environment(PCWSTR browser_folder, PCWSTR user_data_folder, void* options,
                                               void* handler);
HRESULT STDAPICALLTYPE fake_browser_version(PCWSTR browser_folder, LPWSTR* version);
}
