// The listening end of the fake servers the network tests talk to: a TCP
// socket on 127.0.0.1 at a port the system picks, so that nothing outside
// the machine is ever reached and parallel runs never collide.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

namespace testnet {

// Winsock must be started by the caller. port receives the chosen port.
inline SOCKET ListenOnLoopback(int backlog, uint16_t& port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  int length = sizeof(a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  port = ntohs(a.sin_port);
  listen(s, backlog);
  return s;
}

} // namespace testnet
