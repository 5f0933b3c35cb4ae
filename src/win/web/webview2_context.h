#pragma once
#include "files/file_path.h"
#include <memory>
#include <optional>

#include "ground/web_view.h"
#include "web/webview2_loader.h"

namespace kestal::win {

// The shared web context over WebView2, on the event-loop thread. Creating the environment is
// asynchronous: web views built before it exists wait for it, and everything asked of a web
// view before its controller exists is done, in order, once it is ready. When the loader or
// the runtime is missing, every build fails with the reason.
std::shared_ptr<WebContext> make_webview2_context(const FilePath& program_folder,
                                                  const FilePath& user_data_folder);

// The same on given loader functions (tests hand in their own); an empty `loader` means the
// functions need nothing kept loaded.
std::shared_ptr<WebContext> make_webview2_context(std::optional<WebView2Loader> loader, WebView2Exports exports,
                                                  const FilePath& user_data_folder);

}  // namespace kestal::win
