// A small HTTPS client for the outside services the engine calls (the player
// skin lookup). One GET at a time of an absolute address; certificates are
// checked against the system's trusted roots (on Linux OpenSSL's default
// paths, so SSL_CERT_FILE and SSL_CERT_DIR apply).
//
// Thread safety: a client is used by one thread at a time; any number of
// clients may run at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "util/result.h"

namespace pelterra::platform {

struct HttpsReply {
  int status = 0;    // whatever the server answered, 200 or not
  std::string body;  // decoded from any content encoding
};

struct HttpsError {
  enum class Kind {
    // Nothing usable came back: bad address, name resolution, connection,
    // TLS or certificate failure, or the time limit ran out before the
    // reply's headers arrived.
    NoReply,
    // The headers arrived (status holds the status code) but the body could
    // not be read: the connection broke, the time limit ran out, or the body
    // was larger than the client accepts.
    BodyUnreadable,
  };
  Kind kind = Kind::NoReply;
  int status = 0;    // 0 for NoReply
  std::string text;  // a plain-English description, without a final full stop
};

using HttpsResult = std::expected<HttpsReply, HttpsError>;

struct HttpsOptions {
  // Total time of one get(): name resolution, connecting, the TLS handshake,
  // sending, the headers, the body and any redirects all count toward it.
  std::chrono::milliseconds timeLimit{12000};
  // Replies with larger bodies fail as BodyUnreadable rather than filling
  // memory.
  std::size_t maxBodyBytes = 32u << 20;
};

class HttpsClient {
 public:
  virtual ~HttpsClient() = default;
  // GET of an absolute "https://" (or "http://") address. Redirects (301,
  // 302, 303, 307, 308) are followed, up to 10, but never from https to http.
  [[nodiscard]] virtual HttpsResult get(std::string_view address) = 0;
};

// The platform's client.
std::unique_ptr<HttpsClient> newHttpsClient(HttpsOptions options = {});

// The parts of an absolute address that a request needs.
struct HttpsAddress {
  std::string scheme;     // "https" or "http", lower case
  std::string host;       // without brackets for an IPv6 literal
  int port = 0;           // the scheme's default when the address names none
  std::string authority;  // host[:port] as written, for messages
  std::string target;     // path and query, starting with "/"; the fragment is dropped
};

// Parses an absolute http(s) address. Bytes that may not appear in a request
// line (control characters, space, non-ASCII and a few delimiters) are
// percent-escaped in the target; existing escapes are kept. User information
// ("user@host") is refused.
[[nodiscard]] Result<HttpsAddress> parseHttpsAddress(std::string_view address);

// Resolves a redirect's Location against the address that answered.
std::string resolveHttpsReference(const HttpsAddress& base, std::string_view reference);

// The part of get() that each system does its own way: one GET of one
// address, no redirects followed. get() itself (the deadline over every hop,
// the redirect limit, never from https to http, the wording of its errors) is
// written once, over this.
struct HttpsExchange {
  enum class End {
    Complete,    // status, location and body hold the reply
    NoHeaders,   // the deadline passed before the headers arrived
    SlowBody,    // the deadline passed while the body was read; status is set
    TooLarge,    // the body grew past the limit; status is set
    Failed,      // nothing usable came back; failure says why
    BodyFailed,  // the headers arrived but the body could not be read; failure says why
  };
  End end = End::Complete;
  int status = 0;
  std::string location;  // the Location header, empty when there is none
  std::string body;
  std::string failure;  // plain English, without a final full stop
};
using HttpsFetchOnce = std::function<HttpsExchange(
    const HttpsAddress& address, std::chrono::steady_clock::time_point deadline, std::size_t maxBodyBytes)>;

// One GET as the caller of fetchHttpsOnce and the thread that runs its
// transfer share it. The systems' clients bound each socket step, not the
// whole, so the transfer runs on a thread of its own while the caller waits
// for it until the deadline (await); past it the caller abandons the
// transfer and returns, and the transport's callbacks end it. Held by a
// shared_ptr on both sides, it outlives whichever side ends last.
struct HttpsTransfer {
  explicit HttpsTransfer(std::size_t maxBodyBytes) : maxBody(maxBodyBytes) {}

  // The transport's side; each takes the lock.
  // The status line and headers have arrived. False once abandoned: stop.
  bool receivedHeaders(int status, std::string location);
  // Part of the body. False once abandoned or past the size limit: stop.
  bool receivedBody(const char* data, std::size_t n);
  // The transfer ended, successfully when failure is empty; wakes the caller.
  // A failure before the headers is a Failed end, one after them BodyFailed.
  void finish(std::string failure = {});

  // The caller's side: waits until the transfer finishes or the deadline
  // passes, then tells how it ended. At the deadline it marks the transfer
  // abandoned and calls abandon (under the lock, so it must not block) to
  // make the transport's pending call return.
  HttpsExchange await(std::chrono::steady_clock::time_point deadline, const std::function<void()>& abandon);

  const std::size_t maxBody;
  std::mutex mu;
  std::condition_variable done;
  // Guarded by mu.
  bool finished = false;
  bool abandoned = false;
  bool headers = false;
  bool tooLarge = false;
  int status = 0;
  std::string location;
  std::string body;
  std::string failure;
};

// The system's single GET (https_httplib.cpp on Linux, https_winhttp.cpp on
// Windows) over an HttpsTransfer. Returns by the deadline even when the
// server does not.
HttpsExchange fetchHttpsOnce(const HttpsAddress& address, std::chrono::steady_clock::time_point deadline,
                             std::size_t maxBodyBytes);

// get() over any single-GET function; newHttpsClient() passes fetchHttpsOnce.
inline constexpr int kMaxHttpsRedirects = 10;
[[nodiscard]] HttpsResult httpsGet(std::string_view address, const HttpsOptions& options, const HttpsFetchOnce& fetch);

}  // namespace pelterra::platform
