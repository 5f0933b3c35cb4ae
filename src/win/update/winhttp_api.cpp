#include "update/winhttp_api.h"

namespace kestal::win {

const WinHttpApi& system_winhttp() {
  static const WinHttpApi api{
      ::WinHttpOpen,      ::WinHttpSetTimeouts,       ::WinHttpConnect,      ::WinHttpOpenRequest, ::WinHttpSendRequest,
      ::WinHttpReceiveResponse, ::WinHttpQueryHeaders, ::WinHttpReadData, ::WinHttpCloseHandle,
  };
  return api;
}

}  // namespace kestal::win
