// One GET over cpp-httplib and OpenSSL (fetchHttpsOnce); the redirects, the
// deadline over all of them and the wording of errors are https.cpp's.
//
// cpp-httplib's time-outs apply to each socket operation, so a server that
// trickles its reply could hold a request far past the limit, and name
// resolution has no time-out at all. Each exchange therefore runs on a thread
// of its own while the caller waits until the deadline; when the deadline
// passes first, the caller abandons the exchange, shuts its socket down and
// returns (HttpsTransfer). The thread and the client end on their own once
// the socket calls return; the shared Exchange keeps everything they touch
// alive until then.
#include <httplib.h>
#include <openssl/x509.h>

#include <thread>

#include "pelterra_version.h"
#include "platform/https.h"

namespace pelterra::platform {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kUserAgent = std::string("Pelterra/") + kVersion;

// The transfer and the cpp-httplib client that runs it, shared by the caller
// and the thread.
struct Exchange {
  explicit Exchange(std::size_t maxBody) : transfer(maxBody) {}
  HttpsTransfer transfer;
  // Set before the thread starts; cpp-httplib's stop() may be called from
  // another thread while a request runs.
  std::unique_ptr<httplib::ClientImpl> client;
  httplib::SSLClient* ssl = nullptr;
};

std::string noReplyText(httplib::Error error, long verifyResult, const std::string& host) {
  switch (error) {
    case httplib::Error::Connection: return "cannot connect to " + host;
    case httplib::Error::ConnectionTimeout: return "connecting to " + host + " timed out";
    case httplib::Error::SSLConnection: return "the secure connection to " + host + " failed";
    case httplib::Error::SSLLoadingCerts: return "the system's trusted certificates could not be loaded";
    case httplib::Error::SSLServerVerification:
      if (verifyResult != X509_V_OK)
        return "the certificate of " + host + " is not trusted: " + X509_verify_cert_error_string(verifyResult);
      return "the certificate of " + host + " is not made out to that name";
    case httplib::Error::Write: return "sending the request to " + host + " failed";
    case httplib::Error::Read: return host + " closed the connection without a reply";
    default: return "no reply from " + host + " (" + httplib::to_string(error) + ")";
  }
}

// Why a finished request failed, empty when it did not.
std::string failureText(const Exchange& x, httplib::Error error, bool headers, const std::string& host) {
  if (error == httplib::Error::Success) return {};
  long verifyResult = x.ssl ? x.ssl->get_openssl_verify_result() : X509_V_OK;
  if (!headers) return noReplyText(error, verifyResult, host);
  if (error == httplib::Error::Compression) return "the reply from " + host + " could not be decompressed";
  return "the connection to " + host + " broke while reading the reply";
}

}  // namespace

HttpsExchange fetchHttpsOnce(const HttpsAddress& a, Clock::time_point deadline, std::size_t maxBodyBytes) {
  auto remaining = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
  if (remaining.count() <= 0) return {.end = HttpsExchange::End::NoHeaders};

  auto x = std::make_shared<Exchange>(maxBodyBytes);
  if (a.scheme == "https") {
    auto ssl = std::make_unique<httplib::SSLClient>(a.host, a.port);
    ssl->enable_server_certificate_verification(true);
    x->ssl = ssl.get();
    x->client = std::move(ssl);
  } else {
    x->client = std::make_unique<httplib::ClientImpl>(a.host, a.port);
  }
  httplib::ClientImpl& c = *x->client;
  // Per-operation back-stops; the deadline is what bounds the whole.
  c.set_connection_timeout(remaining);
  c.set_read_timeout(remaining);
  c.set_write_timeout(remaining);
  c.set_keep_alive(false);
  c.set_follow_location(false);  // followed by httpsGet, under the same deadline
  c.set_url_encode(false);       // the target is escaped already

  std::thread([x, target = a.target, host = a.authority] {
    httplib::Headers headers = {{"User-Agent", kUserAgent}, {"Accept", "*/*"}};
    bool gotHeaders = false;
    httplib::Result r = x->client->Get(
        target, headers,
        [&](const httplib::Response& res) {
          gotHeaders = true;
          return x->transfer.receivedHeaders(res.status, res.get_header_value("Location"));
        },
        [&](const char* data, std::size_t n) { return x->transfer.receivedBody(data, n); });
    // A reply without a body (204, say) skips the handlers.
    if (r && !gotHeaders) {
      gotHeaders = true;
      x->transfer.receivedHeaders(r->status, r->get_header_value("Location"));
    }
    x->transfer.finish(failureText(*x, r.error(), gotHeaders, host));
  }).detach();

  // stop() shuts the socket down so that the thread's pending read returns
  // at once; it waits for a connect in progress, so it gets a thread too.
  return x->transfer.await(deadline, [x] { std::thread([x] { x->client->stop(); }).detach(); });
}

}  // namespace pelterra::platform
