/*
 * Finds the descriptor of an open connection from its two addresses, and reads from a socket with
 * a time limit. The search compares both ends of each descriptor in the process; the reader waits
 * with poll before it calls recv.
 */
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>

#include "platform/sockets.h"

namespace pelterra::platform {
namespace {

// Addresses are compared as text, so `end` must be spelled as inet_ntop writes it. Another address
// family leaves port at -1.
bool isEnd(const sockaddr_storage& a, const SocketEnd& end) {
  char text[INET6_ADDRSTRLEN] = {};
  int port = -1;
  if (a.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(a);
    if (!::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text)) return false;
    port = ntohs(in.sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto& in = reinterpret_cast<const sockaddr_in6&>(a);
    if (!::inet_ntop(AF_INET6, &in.sin6_addr, text, sizeof text)) return false;
    port = ntohs(in.sin6_port);
  }
  return port == end.port && end.address == text;
}

}  // namespace

// The process's open files are listed in /proc/self/fd; the socket is the
// one whose two ends match.
std::intptr_t findConnectionSocket(const SocketEnd& local, const SocketEnd& peer) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return -1;
  std::intptr_t found = -1;
  while (dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    long fd = std::strtol(e->d_name, &end, 10);
    // Skips "." and "..", which are not numbers, and the descriptor opened for this very listing.
    if (end == e->d_name || *end != '\0' || fd == ::dirfd(dir)) continue;
    sockaddr_storage mine{}, theirs{};
    socklen_t mineSize = sizeof mine, theirsSize = sizeof theirs;
    // Fails for descriptors that are not sockets, such as plain files, which are passed over.
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&mine), &mineSize) != 0) continue;
    if (!isEnd(mine, local)) continue;
    if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&theirs), &theirsSize) != 0) continue;
    if (!isEnd(theirs, peer)) continue;
    found = fd;
    break;
  }
  ::closedir(dir);
  return found;
}

std::size_t receiveSome(std::intptr_t sock, char* data, std::size_t size, int waitMs) {
  const int fd = static_cast<int>(sock);
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, waitMs);
    if (ready < 0 && errno == EINTR) continue;
    // 0 stands for a time-out or an error here, and below also for a connection the peer has
    // closed.
    if (ready <= 0) return 0;
    ssize_t n = ::recv(fd, data, size, 0);
    // A non-blocking socket may still have nothing to read after poll reported it ready, so wait
    // again.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
}

}  // namespace pelterra::platform
