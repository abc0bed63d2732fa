// One GET over WinHTTP (fetchHttpsOnce); the redirects, the deadline over
// all of them and the wording of errors are https.cpp's, shared with Linux.
// WinHTTP's own redirect following is turned off.
//
// WinHTTP's time-outs apply to each step, so each exchange runs on a thread
// of its own while the caller waits until the deadline; when the deadline
// passes first, the caller closes the request handle, which makes the
// thread's pending call return, and leaves (HttpsTransfer). The shared
// Exchange keeps what the thread touches alive until it ends.
#include <windows.h>
#include <winhttp.h>

#include <cstdint>
#include <optional>
#include <thread>

#include "pelterra_version.h"
#include "platform/https.h"
#include "platform/windows/wide.h"
#include "util/thread.h"

namespace pelterra::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The transfer and its request handle, shared by the caller and the thread.
struct Exchange {
  explicit Exchange(std::size_t maxBody) : transfer(maxBody) {}
  HttpsTransfer transfer;
  HINTERNET request = nullptr;  // guarded by transfer.mu; closed once, by whichever side comes first
};

std::string noReplyText(DWORD error, const HttpsAddress& a) {
  const std::string& host = a.authority;
  switch (error) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "cannot connect to " + host + " (the name was not found)";
    case ERROR_WINHTTP_CANNOT_CONNECT: return "cannot connect to " + host;
    case ERROR_WINHTTP_TIMEOUT: return "connecting to " + host + " timed out";
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
      return "the certificate of " + host + " is not trusted: " + win::errorText(error);
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: return "the certificate of " + host + " is not made out to that name";
    case ERROR_WINHTTP_CONNECTION_ERROR:
    // Wine reports a certificate it refuses this way.
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: return "the secure connection to " + host + " failed";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return host + " closed the connection without a reply";
    default: return "no reply from " + host + " (" + win::errorText(error) + ")";
  }
}

// A reply header's value, empty when there is none.
std::wstring header(HINTERNET request, DWORD which) {
  DWORD bytes = 0;
  WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &bytes, WINHTTP_NO_HEADER_INDEX);
  if (bytes == 0 || GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
  std::wstring value(bytes / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &bytes, WINHTTP_NO_HEADER_INDEX))
    return {};
  value.resize(bytes / sizeof(wchar_t));
  return value;
}

std::optional<std::uint64_t> decimal(const std::wstring& text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t n = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  return n;
}

// Runs one GET to its end on the calling thread, recording into `x`.
void exchange(const std::shared_ptr<Exchange>& x, const HttpsAddress& a, DWORD timeoutMs) {
  HttpsTransfer& t = x->transfer;
  DWORD error = 0;
  bool headers = false, bodyFailed = false;
  HINTERNET session = WinHttpOpen(win::wide(std::string("Pelterra/") + kVersion).c_str(),
                                  WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;
  if (!session) {
    error = GetLastError();
  } else {
    int ms = static_cast<int>(timeoutMs);
    WinHttpSetTimeouts(session, ms, ms, ms, ms);
    connection = WinHttpConnect(session, win::wide(a.host).c_str(), static_cast<INTERNET_PORT>(a.port), 0);
    if (!connection) error = GetLastError();
  }
  if (connection) {
    request = WinHttpOpenRequest(connection, L"GET", win::wide(a.target).c_str(), nullptr, WINHTTP_NO_REFERER,
                                 WINHTTP_DEFAULT_ACCEPT_TYPES, a.scheme == "https" ? WINHTTP_FLAG_SECURE : 0);
    if (!request) error = GetLastError();
  }
  bool go = false;
  if (request) {
    std::lock_guard lock(t.mu);
    if (!t.abandoned) {
      x->request = request;
      go = true;
    } else {
      WinHttpCloseHandle(request);
    }
  }
  if (go) {
    DWORD off = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &off, sizeof off);
    // Decoding of gzip and deflate bodies, where the system offers it.
    DWORD decompress = WINHTTP_DECOMPRESSION_FLAG_ALL;
    WinHttpSetOption(request, WINHTTP_OPTION_DECOMPRESSION, &decompress, sizeof decompress);
    const wchar_t* extra = L"Accept: */*\r\n";
    if (!WinHttpSendRequest(request, extra, static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request, nullptr)) {
      error = GetLastError();
    } else {
      DWORD status = 0, size = sizeof status;
      WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                          &status, &size, WINHTTP_NO_HEADER_INDEX);
      std::wstring location = header(request, WINHTTP_QUERY_LOCATION);
      // WinHTTP ends a body that the server cut short like a whole one, so
      // the length it announced is checked here. An encoded body's length
      // counts the encoded bytes: that check is left to the decoder.
      std::optional<std::uint64_t> length;
      if (header(request, WINHTTP_QUERY_CONTENT_ENCODING).empty())
        length = decimal(header(request, WINHTTP_QUERY_CONTENT_LENGTH));
      headers = true;
      std::uint64_t received = 0;
      char buffer[1 << 16];
      bool more = t.receivedHeaders(static_cast<int>(status), win::utf8(location));
      while (more) {
        DWORD n = 0;
        if (!WinHttpReadData(request, buffer, sizeof buffer, &n)) {
          bodyFailed = true;
          error = GetLastError();
          break;
        }
        if (n == 0) {
          if (length && received != *length) bodyFailed = true;
          break;
        }
        received += n;
        more = t.receivedBody(buffer, n);
      }
    }
  }
  {
    std::lock_guard lock(t.mu);
    if (x->request) WinHttpCloseHandle(x->request);
    x->request = nullptr;
  }
  if (connection) WinHttpCloseHandle(connection);
  if (session) WinHttpCloseHandle(session);
  std::string failure;
  if (!headers) failure = noReplyText(error, a);
  else if (bodyFailed) failure = "the connection to " + a.authority + " broke while reading the reply";
  t.finish(std::move(failure));
}

}  // namespace

HttpsExchange fetchHttpsOnce(const HttpsAddress& a, Clock::time_point deadline, std::size_t maxBodyBytes) {
  auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (remaining.count() <= 0) return {.end = HttpsExchange::End::NoHeaders};
  auto x = std::make_shared<Exchange>(maxBodyBytes);
  runDetached([x, a, ms = static_cast<DWORD>(remaining.count())] { exchange(x, a, ms); });
  // Closing the request ends the thread's pending call at once.
  return x->transfer.await(deadline, [&x] {
    if (x->request) WinHttpCloseHandle(x->request);
    x->request = nullptr;
  });
}

}  // namespace pelterra::platform
