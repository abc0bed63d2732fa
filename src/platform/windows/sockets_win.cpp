#include <winsock2.h>

#include <algorithm>
#include <climits>

#include "platform/sockets.h"

namespace pelterra::platform {

// Windows has no listing of a process's sockets to find one by its ends, so
// bodies there are read through the HTTP library's own reads.
std::intptr_t findConnectionSocket(const SocketEnd&, const SocketEnd&) { return -1; }

std::size_t receiveSome(std::intptr_t sock, char* data, std::size_t size, int waitMs) {
  const auto s = static_cast<SOCKET>(sock);
  WSAPOLLFD p{s, POLLRDNORM, 0};
  if (::WSAPoll(&p, 1, waitMs) <= 0) return 0;
  const int n = ::recv(s, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace pelterra::platform
