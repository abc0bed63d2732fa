#include <algorithm>
#include <climits>

#include "platform/files.h"
#include "platform/windows/wide.h"

namespace pelterra::platform {
namespace {

std::unexpected<Error> sysError(const char* op, const std::string& path, DWORD err) {
  return fail(std::string(op) + " " + path + ": " + win::errorText(err));
}

// Closes the handle on every path out.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool close() {
    bool ok = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

constexpr DWORD kChunk = 1u << 30;

}  // namespace

// Large pages need a privilege that ordinary users lack: nothing to hint.
void preferHugePages(void*, std::size_t) {}

// Windows commits what the heap hands out, so a reservation is charged at once.
bool reservationsAreLazy() { return false; }

Result<std::string> readWholeFile(const std::string& path) {
  // Others may read, write, rename or delete the file meanwhile, as on Linux.
  Handle f(CreateFileW(win::widePath(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (f.get() == INVALID_HANDLE_VALUE) return sysError("open", path, GetLastError());
  LARGE_INTEGER size{};
  std::size_t expected = 0;
  if (GetFileType(f.get()) == FILE_TYPE_DISK && GetFileSizeEx(f.get(), &size) && size.QuadPart > 0)
    expected = static_cast<std::size_t>(size.QuadPart);
  // Reads into `to` until it is full or the file ends; false with the error
  // in `err` on failure.
  DWORD err = 0;
  auto readInto = [&](char* to, std::size_t room, std::size_t& got) {
    got = 0;
    while (got < room) {
      DWORD n = 0;
      DWORD ask = static_cast<DWORD>(std::min<std::size_t>(room - got, kChunk));
      if (!ReadFile(f.get(), to + got, ask, &n, nullptr)) {
        err = GetLastError();
        if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) {
          err = 0;
          break;
        }
        return false;
      }
      if (n == 0) break;
      got += n;
    }
    return true;
  };
  std::string out;
  out.resize_and_overwrite(expected, [&](char* data, std::size_t) {
    std::size_t got = 0;
    if (!readInto(data, expected, got)) return std::size_t{0};
    return got;
  });
  if (err != 0) return sysError("read", path, err);
  if (out.size() < expected) return out;
  char buffer[1 << 16];
  while (true) {
    std::size_t got = 0;
    if (!readInto(buffer, sizeof buffer, got)) return sysError("read", path, err);
    if (got == 0) break;
    out.append(buffer, got);
  }
  return out;
}

Result<std::string> readWholeFile(const std::string& path, std::uint64_t maxBytes) {
  auto tooLarge = [&] { return fail("read " + path + ": more than " + std::to_string(maxBytes) + " bytes"); };
  // The size the system tells is checked before a byte is read; a file that
  // grew meanwhile is caught once read.
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (GetFileAttributesExW(win::widePath(path).c_str(), GetFileExInfoStandard, &info)) {
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > maxBytes) return tooLarge();
  }
  Result<std::string> bytes = readWholeFile(path);
  if (bytes && bytes->size() > maxBytes) return tooLarge();
  return bytes;
}

Status writeWholeFile(const std::string& path, std::string_view bytes, bool sync) {
  return writeWholeFile(path, std::span<const std::string_view>(&bytes, 1), sync);
}

Status writeWholeFile(const std::string& path, std::span<const std::string_view> parts, bool sync) {
  Handle f(CreateFileW(win::widePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (f.get() == INVALID_HANDLE_VALUE) return sysError("open", path, GetLastError());
  if (detail::writeStoppedAt(WriteStep::Opened, path)) return fail(path + ": stopped");
  for (std::string_view part : parts) {
    while (!part.empty()) {
      DWORD n = 0;
      DWORD ask = static_cast<DWORD>(std::min<std::size_t>(part.size(), kChunk));
      if (!WriteFile(f.get(), part.data(), ask, &n, nullptr)) return sysError("write", path, GetLastError());
      part.remove_prefix(n);
    }
  }
  // The data on the disk before a rename can expose the file.
  if (sync && !FlushFileBuffers(f.get())) return sysError("sync", path, GetLastError());
  if (!f.close()) return sysError("close", path, GetLastError());
  return {};
}

Status replaceFile(const std::string& from, const std::string& to) {
  const std::wstring source = win::widePath(from), target = win::widePath(to);
  // While another replace of the same target is under way (or a reader
  // briefly holds it open), Windows refuses the move with access denied or a
  // sharing violation, where Linux's rename simply takes its turn: a few
  // short retries do the same here.
  DWORD error = 0;
  for (int attempt = 0; attempt < 50; ++attempt) {
    // WRITE_THROUGH: the call returns once the move is on the disk.
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      if (detail::writeStoppedAt(WriteStep::Renamed, to)) return fail(to + ": stopped");
      return {};
    }
    error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
    Sleep(10);
  }
  return fail("rename " + from + " " + to + ": " + win::errorText(error));
}

}  // namespace pelterra::platform
