#include "local/socket_calls.h"

#include <mstcpip.h>

#include <cstdio>
#include <string>

#include "sys/platform_calls.h"

namespace kestal::win::platform {

int WSAIoctl(SOCKET socket, DWORD code, void* in, DWORD in_size, void* out, DWORD out_size, DWORD* returned,
             WSAOVERLAPPED* overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE completion) {
  if (!calls_recorded()) {
    // The shipped program: no line is made.
  } else if (code == SIO_TCP_INITIAL_RTO && in && in_size >= sizeof(TCP_INITIAL_RTO_PARAMETERS)) {
    const auto* parameters = static_cast<const TCP_INITIAL_RTO_PARAMETERS*>(in);
    note_call("WSAIoctl SIO_TCP_INITIAL_RTO rtt=" + std::to_string(parameters->Rtt) +
              " max_syn_retransmissions=" + std::to_string(parameters->MaxSynRetransmissions));
  } else {
    char text[16];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(code));
    note_call(std::string("WSAIoctl ") + text);
  }
  return ::WSAIoctl(socket, code, in, in_size, out, out_size, returned, overlapped, completion);
}

}  // namespace kestal::win::platform
