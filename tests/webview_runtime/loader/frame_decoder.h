// Turns the bridge's Base64 PNG frames into pixels with the Windows Imaging Component.
#pragma once

#include <memory>
#include <string>

#include "bridge_session.h"

namespace kestal::webview_runtime {

std::shared_ptr<Frame> decode_frame(const std::string& base64_png);

}  // namespace kestal::webview_runtime
