// The Winsock option whose effect Wine does not show, made through the platform call record (see
// sys/platform_calls.h): Wine refuses a connection to a port nobody listens on at once anyway.
#pragma once
#include <winsock2.h>
#include <windows.h>

namespace kestal::win::platform {

// "WSAIoctl SIO_TCP_INITIAL_RTO rtt={n} max_syn_retransmissions={n}", or "WSAIoctl 0x{code}".
int WSAIoctl(SOCKET socket, DWORD code, void* in, DWORD in_size, void* out, DWORD out_size, DWORD* returned,
             WSAOVERLAPPED* overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE completion);

}  // namespace kestal::win::platform
