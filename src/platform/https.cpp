// Address handling shared by every HTTPS backend.
#include "platform/https.h"

#include "util/text.h"

namespace pelterra::platform {
namespace {

// '%' is not in the list, which is what keeps escapes already in the address from being escaped
// twice.
bool mustEscapeInTarget(unsigned char c) {
  if (c <= 0x20 || c >= 0x7f) return true;
  switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}': return true;
    default: return false;
  }
}

std::string escapeTarget(std::string_view target) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(target.size());
  // The loop variable is unsigned so that `c >> 4` stays within 0 to 15 for bytes above 0x7f: 0xC3
  // becomes "%C3", and a space becomes "%20".
  for (unsigned char c : target) {
    if (mustEscapeInTarget(c)) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

bool isSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool isHostChar(char c) {
  // Registered names, IPv4 literals and the inside of IPv6 brackets.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == ':' || c == '%';
}

}  // namespace

Result<HttpsAddress> parseHttpsAddress(std::string_view address) {
  auto invalid = [&](std::string_view why) {
    return fail("invalid address " + quote(address) + ": " + std::string(why));
  };

  size_t sep = address.find("://");
  if (sep == std::string_view::npos) return invalid("no scheme");
  HttpsAddress a;
  a.scheme = asciiLower(address.substr(0, sep));
  if (a.scheme != "https" && a.scheme != "http") return invalid("unsupported scheme");

  std::string_view rest = address.substr(sep + 3);
  size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view target = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  // Only the authority is searched, so an '@' in the path or query is accepted.
  if (authority.find('@') != std::string_view::npos) return invalid("user information is not accepted");

  std::string_view host, port;
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return invalid("unclosed IPv6 bracket");
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return invalid("unexpected text after the host");
      port = after.substr(1);
    }
  } else {
    // Splitting at the last colon leaves a colon in the host when an IPv6 literal comes without
    // brackets: "::1" gives host ":" and is refused below. Without a colon, substr up to npos
    // takes the whole authority.
    size_t colon = authority.rfind(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    if (host.find(':') != std::string_view::npos) return invalid("IPv6 hosts need brackets");
  }
  if (host.empty()) return invalid("no host");
  for (char c : host)
    if (!isHostChar(c)) return invalid("bad character in the host");

  a.port = a.scheme == "https" ? 443 : 80;
  // An empty port, as in "host:", keeps the scheme's default.
  if (!port.empty()) {
    // Five digits at most keep `n` at or below 99999, so the sum cannot overflow before the range
    // check.
    if (port.size() > 5) return invalid("bad port");
    int n = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return invalid("bad port");
      n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 65535) return invalid("bad port");
    a.port = n;
  }
  a.host = std::string(host);
  a.authority = std::string(authority);

  // Cut before escaping, because escapeTarget lets '#' through and a fragment is not part of a
  // request.
  size_t hash = target.find('#');
  if (hash != std::string_view::npos) target = target.substr(0, hash);
  a.target = escapeTarget(target);
  if (a.target.empty() || a.target.front() != '/') a.target.insert(0, "/");
  return a;
}

// Works on text alone and does not validate the result; httpsGet parses it afterwards. With a base
// target of "/a/b?x=1", "c" gives "/a/c", "?y=2" gives "/a/b?y=2" and "/d" gives "/d", each after
// the base's scheme and authority.
std::string resolveHttpsReference(const HttpsAddress& base, std::string_view reference) {
  std::string origin = base.scheme + "://" + base.authority;
  size_t sep = reference.find("://");
  if (sep != std::string_view::npos && sep > 0) {
    bool scheme = true;
    for (char c : reference.substr(0, sep)) scheme = scheme && isSchemeChar(c);
    if (scheme) return std::string(reference);
  }
  if (reference.starts_with("//")) return base.scheme + ":" + std::string(reference);
  if (reference.starts_with("/")) return origin + std::string(reference);
  std::string_view path = base.target;
  path = path.substr(0, path.find('?'));
  if (reference.empty()) return origin + base.target;
  if (reference.starts_with("?")) return origin + std::string(path) + std::string(reference);
  // Keeps the path up to and including its last slash, so the reference replaces the final
  // segment.
  return origin + std::string(path.substr(0, path.rfind('/') + 1)) + std::string(reference);
}

namespace {

// "10 seconds", or "300 milliseconds" for a limit that is no whole second.
std::string limitText(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " seconds";
  return std::to_string(limit.count()) + " milliseconds";
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::unexpected<HttpsError> noReply(std::string text) {
  return std::unexpected(HttpsError{HttpsError::Kind::NoReply, 0, std::move(text)});
}

std::unexpected<HttpsError> bodyUnreadable(int status, std::string text) {
  return std::unexpected(HttpsError{HttpsError::Kind::BodyUnreadable, status, std::move(text)});
}

class SystemHttpsClient final : public HttpsClient {
 public:
  explicit SystemHttpsClient(HttpsOptions options) : options_(options) {}
  HttpsResult get(std::string_view address) override { return httpsGet(address, options_, fetchHttpsOnce); }

 private:
  HttpsOptions options_;
};

}  // namespace

// Each turn of the loop makes one GET and either returns or puts the redirect's address into
// `current`. The fetch function is a parameter, so this logic runs the same over any transport.
HttpsResult httpsGet(std::string_view address, const HttpsOptions& options, const HttpsFetchOnce& fetch) {
  using End = HttpsExchange::End;
  // Taken once before the loop, so that redirects share the time limit rather than each starting a
  // new one.
  const auto deadline = std::chrono::steady_clock::now() + options.timeLimit;
  const std::string limit = limitText(options.timeLimit);
  std::string current(address);
  for (int hop = 0;; ++hop) {
    Result<HttpsAddress> a = parseHttpsAddress(current);
    if (!a) return noReply(a.error().text);
    // A redirect may have used up the time; no further exchange is started then.
    if (std::chrono::steady_clock::now() >= deadline) return noReply(a->authority + " did not answer within " + limit);
    HttpsExchange x = fetch(*a, deadline, options.maxBodyBytes);
    switch (x.end) {
      case End::NoHeaders: return noReply(a->authority + " did not answer within " + limit);
      case End::SlowBody:
        return bodyUnreadable(x.status, "reading the reply from " + a->authority + " took longer than " + limit);
      case End::TooLarge:
        return bodyUnreadable(x.status, "the reply from " + a->authority + " is larger than " +
                                            std::to_string(options.maxBodyBytes) + " bytes");
      case End::Failed: return noReply(std::move(x.failure));
      case End::BodyFailed: return bodyUnreadable(x.status, std::move(x.failure));
      case End::Complete: break;
    }
    // A redirect status without a Location has nowhere to lead, so it is returned to the caller as
    // an ordinary reply.
    if (isRedirect(x.status) && !x.location.empty()) {
      // `hop` equals the redirects already followed. The first address is hop 0, so with a limit
      // of 10 up to eleven fetches are made, and only a redirect from the eleventh fails.
      if (hop == kMaxHttpsRedirects)
        return noReply("stopped after " + std::to_string(kMaxHttpsRedirects) + " redirects");
      std::string next = resolveHttpsReference(*a, x.location);
      // An address that does not parse passes this check on purpose: the next turn parses it again
      // and returns the parser's message as NoReply. Going from http to https is allowed.
      Result<HttpsAddress> b = parseHttpsAddress(next);
      if (b && a->scheme == "https" && b->scheme != "https")
        return noReply(a->authority + " redirected to an unencrypted address");
      current = std::move(next);
      continue;
    }
    if (x.body.size() > options.maxBodyBytes) {
      // A backend's own check missed it; the limit holds all the same.
      return bodyUnreadable(x.status, "the reply from " + a->authority + " is larger than " +
                                          std::to_string(options.maxBodyBytes) + " bytes");
    }
    return HttpsReply{x.status, std::move(x.body)};
  }
}

bool HttpsTransfer::receivedHeaders(int replyStatus, std::string replyLocation) {
  std::lock_guard lock(mu);
  if (abandoned) return false;
  headers = true;
  status = replyStatus;
  location = std::move(replyLocation);
  return true;
}

bool HttpsTransfer::receivedBody(const char* data, std::size_t n) {
  std::lock_guard lock(mu);
  if (abandoned) return false;
  // Compares with the room left rather than adding sizes, which could overflow. `body` never grows
  // past `maxBody`, so the subtraction cannot wrap: with a limit of 100 and 90 held, 10 more bytes
  // fit, while 11 are refused whole.
  if (n > maxBody - body.size()) {
    tooLarge = true;
    return false;
  }
  body.append(data, n);
  return true;
}

void HttpsTransfer::finish(std::string why) {
  {
    std::lock_guard lock(mu);
    failure = std::move(why);
    finished = true;
  }
  // Notified after the lock is released, so that the woken caller does not at once block on `mu`.
  done.notify_all();
}

HttpsExchange HttpsTransfer::await(std::chrono::steady_clock::time_point deadline,
                                   const std::function<void()>& abandon) {
  using End = HttpsExchange::End;
  std::unique_lock lock(mu);
  // The predicate covers spurious wake-ups and a transfer that finished before the wait began; one
  // that is finished by the deadline still counts as finished.
  if (!done.wait_until(lock, deadline, [&] { return finished; })) {
    // Set under the lock before `abandon` runs, so a callback that gets the lock later sees the
    // flag and tells the transport to stop.
    abandoned = true;
    abandon();
    if (!headers) return {.end = End::NoHeaders};
    return {.end = End::SlowBody, .status = status};
  }
  // Checked first: the transport reports the transfer it stopped as failed.
  if (tooLarge) return {.end = End::TooLarge, .status = status};
  // An empty `failure` is the only sign of success, so a transport must give finish a non-empty
  // text when it fails.
  if (!failure.empty()) {
    if (!headers) return {.end = End::Failed, .failure = std::move(failure)};
    return {.end = End::BodyFailed, .status = status, .failure = std::move(failure)};
  }
  return {.end = End::Complete, .status = status, .location = std::move(location), .body = std::move(body)};
}

std::unique_ptr<HttpsClient> newHttpsClient(HttpsOptions options) {
  return std::make_unique<SystemHttpsClient>(options);
}

}  // namespace pelterra::platform
