#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/files.h"

namespace pelterra::platform {
namespace {

std::unexpected<Error> sysError(const char* op, const std::string& path, int err) {
  return fail(std::string(op) + " " + path + ": " + std::strerror(err));
}

// Closes the descriptor on every path out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the result; the destructor then does nothing.
  int close() {
    int r = ::close(fd_);
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void preferHugePages(void* data, std::size_t size) {
  constexpr std::uintptr_t kHuge = 2u << 20;
  if (size < 2 * kHuge) return;
  auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Linux backs reserved memory page by page as it is first written.
bool reservationsAreLazy() { return true; }

// Reads what is left of `fd` onto `out`; fails once `out` would pass maxBytes.
static Status readRest(int fd, const std::string& path, std::string& out, std::uint64_t maxBytes) {
  char buffer[1 << 16];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(sysError("read", path, errno).error());
    }
    if (n == 0) return {};
    if (out.size() + static_cast<std::uint64_t>(n) > maxBytes)
      return fail("read " + path + ": more than " + std::to_string(maxBytes) + " bytes");
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

Result<std::string> readWholeFile(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return sysError("open", path, errno);
  struct stat st {};
  std::size_t expected = 0;
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    expected = static_cast<std::size_t>(st.st_size);
  // Reads into `to` until it is full or the file ends; the count read, or -1
  // with errno set.
  auto readInto = [&](char* to, std::size_t room) -> ssize_t {
    std::size_t got = 0;
    while (got < room) {
      ssize_t n = ::read(fd.get(), to + got, room - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
  };
  // The file goes straight into the buffer it is returned in: no zero fill
  // and no copy through a smaller buffer. A whole mod is hundreds of
  // megabytes.
  std::string out;
  int err = 0;
  // Workaround: the callback's size argument is not used, since libstdc++ 12
  // passes the new capacity there, which can exceed the size asked for.
  // Drop once the toolchain's library passes the asked size.
  out.resize_and_overwrite(expected, [&](char* data, std::size_t) {
    preferHugePages(data, expected);
    ssize_t got = readInto(data, expected);
    if (got < 0) {
      err = errno;
      return std::size_t{0};
    }
    return static_cast<std::size_t>(got);
  });
  if (err != 0) return sysError("read", path, err);
  if (out.size() < expected) return out;  // the file ended early (it shrank meanwhile)
  // A file that grew meanwhile, or one whose size the system does not tell.
  char buffer[1 << 16];
  while (true) {
    ssize_t n = readInto(buffer, sizeof buffer);
    if (n < 0) return sysError("read", path, errno);
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

Result<std::string> readWholeFile(const std::string& path, std::uint64_t maxBytes) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return sysError("open", path, errno);
  std::string out;
  if (Status read = readRest(fd.get(), path, out, maxBytes); !read) return std::unexpected(read.error());
  return out;
}

Status writeWholeFile(const std::string& path, std::string_view bytes, bool sync) {
  return writeWholeFile(path, std::span<const std::string_view>(&bytes, 1), sync);
}

Status writeWholeFile(const std::string& path, std::span<const std::string_view> parts, bool sync) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return sysError("open", path, errno);
  if (detail::writeStoppedAt(WriteStep::Opened, path)) return fail(path + ": stopped");
  // Gathered writes of up to kBatch parts; a short write resumes inside the
  // part where it stopped.
  constexpr std::size_t kBatch = 512;
  std::vector<iovec> batch;
  batch.reserve(kBatch);
  std::size_t next = 0;
  std::size_t skip = 0;  // bytes of parts[next] already written
  while (next < parts.size()) {
    batch.clear();
    for (std::size_t i = next; i < parts.size() && batch.size() < kBatch; ++i) {
      std::string_view p = i == next ? parts[i].substr(skip) : parts[i];
      if (!p.empty()) batch.push_back(iovec{const_cast<char*>(p.data()), p.size()});
    }
    if (batch.empty()) break;
    ssize_t n = ::writev(fd.get(), batch.data(), static_cast<int>(batch.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return sysError("write", path, errno);
    }
    auto done = static_cast<std::size_t>(n);
    while (next < parts.size() && done >= parts[next].size() - skip) {
      done -= parts[next].size() - skip;
      skip = 0;
      ++next;
    }
    skip += done;
  }
  if (sync && ::fsync(fd.get()) != 0) return sysError("sync", path, errno);
  if (fd.close() != 0) return sysError("close", path, errno);
  return {};
}

Status replaceFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    int err = errno;
    return fail("rename " + from + " " + to + ": " + std::strerror(err));
  }
  // The rename itself lives in the folder; flushing it is best effort.
  Fd dir(::open(folderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  if (detail::writeStoppedAt(WriteStep::Renamed, to)) return fail(to + ": stopped");
  return {};
}

}  // namespace pelterra::platform
