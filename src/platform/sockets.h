// Reading straight from an accepted connection's socket. The HTTP library
// reads request bodies 4 KiB at a time and hands a handler no socket, so a
// large body is finished here in large reads once its socket is found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pelterra::platform {

// One end of a TCP connection, as the HTTP library reports it.
struct SocketEnd {
  std::string address;  // numeric, e.g. "127.0.0.1" or "::1"
  int port = 0;
};

// The open socket whose local and peer ends are these (no other open socket
// shares both), or -1 when there is none or the system gives no way to look.
std::intptr_t findConnectionSocket(const SocketEnd& local, const SocketEnd& peer);

// Waits at most `waitMs` for bytes on `sock` and reads up to `size` of them
// into `data`. The count read, or 0 when the connection ended, failed or
// stayed silent for the whole wait.
std::size_t receiveSome(std::intptr_t sock, char* data, std::size_t size, int waitMs);

}  // namespace pelterra::platform
