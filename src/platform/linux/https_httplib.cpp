// One GET over cpp-httplib and OpenSSL (fetchHttpsOnce); the redirects, the
// deadline over all of them and the wording of errors are https.cpp's.
//
// cpp-httplib's time-outs apply to each socket operation, so a server that
// trickles its reply could hold a request far past the limit, and name
// resolution has no time-out at all. Each exchange therefore runs on a thread
// of its own while the caller waits until the deadline; when the deadline
// passes first, the caller abandons the exchange, shuts its socket down and
// returns. The thread and the client end on their own once the socket calls
// return; the shared Exchange keeps everything they touch alive until then.
#include <httplib.h>
#include <openssl/x509.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/https.h"

namespace pelterra::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUserAgent = "Pelterra/1.0.0";

// One request and its reply, shared by the caller and the thread that runs it.
struct Exchange {
  std::mutex mu;
  std::condition_variable done;
  // Guarded by mu.
  bool finished = false;
  bool abandoned = false;  // the caller gave up; the callbacks end the transfer
  bool headers = false;    // the status line and headers have arrived
  bool tooLarge = false;
  int status = 0;
  std::string location;
  std::string body;
  httplib::Error error = httplib::Error::Success;
  long verifyResult = X509_V_OK;

  // Set before the thread starts; cpp-httplib's stop() may be called from
  // another thread while a request runs.
  std::unique_ptr<httplib::ClientImpl> client;
  httplib::SSLClient* ssl = nullptr;
};

std::string noReplyText(const Exchange& x, const HttpsAddress& a) {
  const std::string& host = a.authority;
  switch (x.error) {
    case httplib::Error::Connection: return "cannot connect to " + host;
    case httplib::Error::ConnectionTimeout: return "connecting to " + host + " timed out";
    case httplib::Error::SSLConnection: return "the secure connection to " + host + " failed";
    case httplib::Error::SSLLoadingCerts: return "the system's trusted certificates could not be loaded";
    case httplib::Error::SSLServerVerification:
      if (x.verifyResult != X509_V_OK)
        return "the certificate of " + host + " is not trusted: " + X509_verify_cert_error_string(x.verifyResult);
      return "the certificate of " + host + " is not made out to that name";
    case httplib::Error::Write: return "sending the request to " + host + " failed";
    case httplib::Error::Read: return host + " closed the connection without a reply";
    default: return "no reply from " + host + " (" + httplib::to_string(x.error) + ")";
  }
}

// Runs one exchange until it ends or the deadline passes. Returns null when
// the deadline passed before the headers arrived; an abandoned exchange with
// headers when it passed while the body was read.
std::shared_ptr<Exchange> run(const HttpsAddress& a, Clock::time_point deadline, std::size_t maxBody) {
  auto remaining = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
  if (remaining.count() <= 0) return nullptr;

  auto x = std::make_shared<Exchange>();
  if (a.scheme == "https") {
    auto ssl = std::make_unique<httplib::SSLClient>(a.host, a.port);
    ssl->enable_server_certificate_verification(true);
    x->ssl = ssl.get();
    x->client = std::move(ssl);
  } else {
    x->client = std::make_unique<httplib::ClientImpl>(a.host, a.port);
  }
  httplib::ClientImpl& c = *x->client;
  // Per-operation back-stops; the deadline below is what bounds the whole.
  c.set_connection_timeout(remaining);
  c.set_read_timeout(remaining);
  c.set_write_timeout(remaining);
  c.set_keep_alive(false);
  c.set_follow_location(false);  // followed here, under the same deadline
  c.set_url_encode(false);       // the target is escaped already

  std::thread([x, target = a.target, maxBody] {
    httplib::Headers headers = {{"User-Agent", kUserAgent}, {"Accept", "*/*"}};
    httplib::Result r = x->client->Get(
        target, headers,
        [x](const httplib::Response& res) {
          std::lock_guard lock(x->mu);
          if (x->abandoned) return false;
          x->headers = true;
          x->status = res.status;
          x->location = res.get_header_value("Location");
          return true;
        },
        [x, maxBody](const char* data, std::size_t n) {
          std::lock_guard lock(x->mu);
          if (x->abandoned) return false;
          if (n > maxBody - x->body.size()) {
            x->tooLarge = true;
            return false;
          }
          x->body.append(data, n);
          return true;
        });
    std::lock_guard lock(x->mu);
    x->error = r.error();
    if (r) x->status = r->status;
    if (x->ssl) x->verifyResult = x->ssl->get_openssl_verify_result();
    x->finished = true;
    x->done.notify_all();
  }).detach();

  std::unique_lock lock(x->mu);
  if (x->done.wait_until(lock, deadline, [&] { return x->finished; })) return x;
  x->abandoned = true;
  bool headers = x->headers;
  lock.unlock();
  // stop() shuts the socket down so that the thread's pending read returns
  // at once; it waits for a connect in progress, so it gets a thread too.
  std::thread([x] { x->client->stop(); }).detach();
  return headers ? x : nullptr;
}

}  // namespace

HttpsExchange fetchHttpsOnce(const HttpsAddress& a, Clock::time_point deadline, std::size_t maxBodyBytes) {
  using End = HttpsExchange::End;
  std::shared_ptr<Exchange> x = run(a, deadline, maxBodyBytes);
  if (!x) return {.end = End::NoHeaders};
  std::lock_guard lock(x->mu);
  if (x->abandoned) return {.end = End::SlowBody, .status = x->status};
  if (x->tooLarge) return {.end = End::TooLarge, .status = x->status};
  if (x->error != httplib::Error::Success) {
    if (!x->headers) return {.end = End::Failed, .failure = noReplyText(*x, a)};
    if (x->error == httplib::Error::Compression)
      return {.end = End::BodyFailed, .status = x->status,
              .failure = "the reply from " + a.authority + " could not be decompressed"};
    return {.end = End::BodyFailed, .status = x->status,
            .failure = "the connection to " + a.authority + " broke while reading the reply"};
  }
  return {.end = End::Complete, .status = x->status, .location = std::move(x->location), .body = std::move(x->body)};
}

}  // namespace pelterra::platform
