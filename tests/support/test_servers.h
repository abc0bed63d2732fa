// Servers on 127.0.0.1 for tests of the outside-service clients: HTTPS with a
// certificate made at run time, a listener that never answers, a port where
// nothing listens, and a server that trickles its reply byte by byte.
// On Windows (no OpenSSL in the MinGW build) the servers speak plain HTTP
// only and there are no certificates.
#pragma once

#include <httplib.h>

#include "test_util.h"
#include "util/thread.h"
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pelterra::testing {

using TempDir = ::testutil::TempDir;

#ifdef _WIN32
using Socket = SOCKET;
using SockLen = int;
inline void closeSocket(Socket s) { ::closesocket(s); }
inline constexpr int kNoSignal = 0;
inline void ignoreBrokenPipes() {}
#else
using Socket = int;
using SockLen = socklen_t;
inline void closeSocket(Socket s) { ::close(s); }
inline constexpr int kNoSignal = MSG_NOSIGNAL;
// A client that gives up mid-reply must not kill the test with SIGPIPE.
inline void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }
#endif

// A TCP socket listening on 127.0.0.1 at a port the system picks (with
// `listen` false: only bound). Throws when it cannot.
inline Socket loopbackSocket(int* port, bool listen = true) {
  Socket fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  SockLen len = sizeof a;
  if (fd == static_cast<Socket>(-1) || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      (listen && ::listen(fd, 16) != 0) || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("cannot bind a test socket on 127.0.0.1");
  *port = ntohs(a.sin_port);
  return fd;
}

// A self-signed certificate with its P-256 key, written as PEM files into
// `dir` under `stem`; by default made out to 127.0.0.1 and localhost.
struct TestCertificate {
  std::string certPath;
  std::string keyPath;
};

#ifndef _WIN32
inline TestCertificate makeCertificate(const std::filesystem::path& dir, const std::string& stem,
                                       const std::string& names = "IP:127.0.0.1,DNS:localhost") {
  auto check = [](bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("making the test certificate: ") + what);
  };
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  check(key != nullptr, "key");
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  check(cert != nullptr, "certificate");
  X509* x = cert.get();
  X509_set_version(x, 2);
  static std::atomic<long> serial{1};
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
  X509_set_pubkey(x, key.get());
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(stem.c_str()), -1, -1, 0);
  X509_set_issuer_name(x, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  for (auto [nid, value] :
       {std::pair{NID_basic_constraints, "critical,CA:TRUE"}, std::pair{NID_subject_alt_name, names.c_str()}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
  }
  check(X509_sign(x, key.get(), EVP_sha256()) > 0, "signature");

  TestCertificate out{(dir / (stem + "-cert.pem")).string(), (dir / (stem + "-key.pem")).string()};
  FILE* f = std::fopen(out.certPath.c_str(), "wb");
  check(f && PEM_write_X509(f, x), "writing the certificate");
  std::fclose(f);
  f = std::fopen(out.keyPath.c_str(), "wb");
  check(f && PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr), "writing the key");
  std::fclose(f);
  return out;
}

// Writes the certificates into one PEM bundle, as SSL_CERT_FILE expects.
inline std::string writeBundle(const std::filesystem::path& path, const std::vector<TestCertificate>& certs) {
  std::string all;
  for (const TestCertificate& c : certs) {
    FILE* f = std::fopen(c.certPath.c_str(), "rb");
    if (!f) throw std::runtime_error("cannot read " + c.certPath);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) all.append(buf, n);
    std::fclose(f);
  }
  FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!f || std::fwrite(all.data(), 1, all.size(), f) != all.size()) throw std::runtime_error("cannot write bundle");
  std::fclose(f);
  return path.string();
}
#endif

// An HTTP or HTTPS server on 127.0.0.1 at a port the system picks. Requests
// go to the handler registered for their (decoded) path, else 404; the raw
// request targets are recorded.
class TestServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit TestServer(const TestCertificate* tls = nullptr) {
    ignoreBrokenPipes();
#ifdef _WIN32
    if (tls) throw std::runtime_error("no HTTPS test server on Windows");
    server_ = std::make_unique<httplib::Server>();
#else
    if (tls) server_ = std::make_unique<httplib::SSLServer>(tls->certPath.c_str(), tls->keyPath.c_str());
    else server_ = std::make_unique<httplib::Server>();
#endif
    scheme_ = tls ? "https" : "http";
    server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      Handler h;
      {
        std::lock_guard lock(mu_);
        targets_.push_back(req.target);
        auto it = handlers_.find(req.path);
        if (it != handlers_.end()) h = it->second;
      }
      if (h) {
        h(req, res);
      } else {
        res.status = 404;
        res.set_content("no such test path", "text/plain");
      }
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server cannot bind");
    thread_ = pelterra::Thread([this] { server_->listen_after_bind(); });
    // cpp-httplib's stop() does nothing until the accept loop runs, so a
    // server stopped right after it was made would never end.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~TestServer() {
    stopping = true;
    server_->stop();
    thread_.join();
  }

  void on(const std::string& path, Handler h) {
    std::lock_guard lock(mu_);
    handlers_[path] = std::move(h);
  }

  // Answers `path` with a fixed status and body.
  void reply(const std::string& path, int status, std::string body, std::string type = "application/json") {
    on(path, [status, body = std::move(body), type = std::move(type)](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      if (!body.empty() || status != 204) res.set_content(body, type.c_str());
    });
  }

  std::vector<std::string> targets() const {
    std::lock_guard lock(mu_);
    return targets_;
  }

  int port() const { return port_; }
  // "https://127.0.0.1:PORT" (or http), without a final slash.
  std::string base() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }
  std::string authority() const { return "127.0.0.1:" + std::to_string(port_); }

  // Set when the server is going down; handlers that stall poll it.
  std::atomic<bool> stopping{false};

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  pelterra::Thread thread_;
  mutable std::mutex mu_;
  std::map<std::string, Handler> handlers_;
  std::vector<std::string> targets_;
};

// A TCP listener on 127.0.0.1 that never accepts: connections complete in the
// kernel's backlog and then hear nothing, not even a TLS handshake.
class SilentListener {
 public:
  SilentListener() { fd_ = loopbackSocket(&port_); }
  ~SilentListener() { closeSocket(fd_); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }

 private:
  Socket fd_;
  int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
inline int unusedPort() {
  int port = 0;
  closeSocket(loopbackSocket(&port, false));
  return port;
}

// A plain-HTTP server that accepts one connection at a time and sends
// `prefix`, then one more byte of a never-ending header line every
// `interval`: each read gets data in time, so only a deadline over the whole
// request ends it.
class TricklingServer {
 public:
  explicit TricklingServer(std::chrono::milliseconds interval) {
    ignoreBrokenPipes();
    fd_ = loopbackSocket(&port_);
    thread_ = pelterra::Thread([this, interval] {
      while (!stopping_) {
        Socket c = ::accept(fd_, nullptr, nullptr);
        if (c == static_cast<Socket>(-1)) return;
        std::string prefix = "HTTP/1.1 200 OK\r\nX-Slow: ";
        bool ok = ::send(c, prefix.data(), prefix.size(), kNoSignal) > 0;
        while (ok && !stopping_) {
          std::this_thread::sleep_for(interval);
          ok = ::send(c, "a", 1, kNoSignal) == 1;
        }
        closeSocket(c);
      }
    });
  }
  ~TricklingServer() {
    stopping_ = true;
#ifdef _WIN32
    closeSocket(fd_);  // what ends a pending accept() on Windows
    thread_.join();
#else
    ::shutdown(fd_, SHUT_RDWR);  // what ends a pending accept() on Linux
    thread_.join();
    closeSocket(fd_);
#endif
  }
  int port() const { return port_; }

 private:
  Socket fd_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  pelterra::Thread thread_;
};

}  // namespace pelterra::testing
