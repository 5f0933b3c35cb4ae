# Microsoft's WebView2 SDK: the header to compile against and the x64 loader DLL to ship beside
# the program. On Linux it comes from the NuGet restore in the build cache; on Windows from
# vcpkg's webview2 port. The loader is only ever loaded at run time, so nothing links it.
set(kestal_webview2_default "")
if(KESTAL_DEPS_PREFIX)
  # The prefix may be a list; every prefix lives directly in the build cache.
  list(GET KESTAL_DEPS_PREFIX 0 kestal_first_prefix)
  get_filename_component(kestal_cache_root "${kestal_first_prefix}" DIRECTORY)
  set(kestal_webview2_default "${kestal_cache_root}/nuget/microsoft.web.webview2/1.0.2903.40/build/native")
endif()
set(KESTAL_WEBVIEW2_SDK "${kestal_webview2_default}" CACHE PATH "the WebView2 SDK's build/native folder")

add_library(kestal_webview2_sdk INTERFACE)
find_package(unofficial-webview2 CONFIG QUIET)
if(KESTAL_WEBVIEW2_SDK AND EXISTS "${KESTAL_WEBVIEW2_SDK}/include/WebView2.h")
  set(KESTAL_WEBVIEW2_INCLUDE "${KESTAL_WEBVIEW2_SDK}/include")
  set(KESTAL_WEBVIEW2_LOADER_DLL "${KESTAL_WEBVIEW2_SDK}/x64/WebView2Loader.dll")
elseif(TARGET unofficial::webview2::webview2)
  get_target_property(KESTAL_WEBVIEW2_INCLUDE unofficial::webview2::webview2 INTERFACE_INCLUDE_DIRECTORIES)
  find_file(KESTAL_WEBVIEW2_LOADER_DLL WebView2Loader.dll PATH_SUFFIXES bin REQUIRED)
else()
  message(FATAL_ERROR "The WebView2 SDK was not found: run tools/third-party.sh, or set KESTAL_WEBVIEW2_SDK, "
                      "or install vcpkg's webview2 port")
endif()
target_include_directories(kestal_webview2_sdk SYSTEM INTERFACE ${KESTAL_WEBVIEW2_INCLUDE})
if(MINGW)
  # The SDK header names "EventToken.h"; MinGW-w64 ships it as eventtoken.h, and Linux file
  # names are case-sensitive.
  set(kestal_webview2_shim "${CMAKE_BINARY_DIR}/webview2-shim")
  file(WRITE "${kestal_webview2_shim}/EventToken.h" "#include <eventtoken.h>\n")
  target_include_directories(kestal_webview2_sdk SYSTEM INTERFACE ${kestal_webview2_shim})
endif()
