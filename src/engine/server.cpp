// The HTTP frame: the loopback listener, the static file handler over the
// embedded page, and wrapAPI around every API route.
#include "engine/server.h"

#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <map>
#include <thread>

#include "engine/web_files.h"
#include "platform/files.h"
#include "platform/sockets.h"
#include "util/paths.h"

namespace pelterra {
namespace {

// Serves every connection on a thread of its own, so that a request waiting
// in a dialog or a long build blocks nobody else. At most `cap` connections
// are served at once: past that the accept loop waits for one to end, and
// new connections wait in the listen backlog.
class ThreadPerConnection : public httplib::TaskQueue {
 public:
  explicit ThreadPerConnection(int cap) : cap_(cap) {}
  void enqueue(std::function<void()> fn) override {
    {
      std::unique_lock lock(mu_);
      changed_.wait(lock, [this] { return running_ < cap_; });
      ++running_;
    }
    std::thread([this, fn = std::move(fn)] {
      fn();
      std::lock_guard lock(mu_);
      --running_;
      changed_.notify_all();
    }).detach();
  }
  void shutdown() override {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [this] { return running_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  int running_ = 0;
  const int cap_;
};

// The library listens with a fixed backlog of 5, so a burst of connections
// meets resets. Listening again on the bound socket only changes the backlog
// (Linux; elsewhere the call keeps the first backlog and does no harm).
class LoopbackServer : public httplib::Server {
 public:
  bool widenBacklog(int backlog) { return ::listen(svr_sock_.load(), backlog) == 0; }
};

// Equal length and bytes, in time that does not depend on where they differ.
bool sameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

const WebFile* findWebFile(std::string_view path) {
  if (path == "/") path = "/index.html";
  for (const WebFile& f : webFiles())
    if (f.path == path) return &f;
  return nullptr;
}

// Connections served at once; the page itself uses a handful.
constexpr int kMaxConnections = 256;
// Room for a burst of a thousand connections while the served ones finish.
constexpr int kListenBacklog = 1024;
// How long a request's headers and body, or the next request on a kept-alive
// connection, may pause before the connection is closed.
constexpr time_t kIdleSeconds = 10;
// How long a reply may wait for the client to take more of it.
constexpr time_t kWriteSeconds = 60;
// The idle time-out is per read, so a body sent a byte every few seconds
// would keep its connection (and thread) for as long as its length allows.
// A body as a whole must arrive within kBodyGrace plus the time it takes at
// kBodyBytesPerSecond, far slower than any real sender over loopback.
constexpr auto kBodyGrace = std::chrono::seconds(15);
constexpr std::size_t kBodyBytesPerSecond = 64 << 10;

bool tokenAllowed(const App& app, const httplib::Request& req) {
  if (sameSecret(req.get_header_value("X-Token"), app.token)) return true;
  return req.has_param("t") && sameSecret(req.get_param_value("t"), app.token);
}

std::size_t bodyLimitOf(const Route& route) { return route.bodyLimit ? route.bodyLimit : kDefaultBodyLimit; }

// The body length the request states; 0 when it states none (chunked).
std::size_t announcedLength(const httplib::Request& req) {
  if (!req.has_header("Content-Length")) return 0;
  return static_cast<std::size_t>(req.get_header_value<std::uint64_t>("Content-Length"));
}

// The library keeps a connection alive whatever the reply's Connection
// header says, and would read the rest of an unfinished body as the next
// request. Its one way to end a connection after a reply is a content
// provider that fails, so this provider writes the whole reply and then fails.
void refuseAndClose(httplib::Response& res, int status, const char* error) {
  nlohmann::ordered_json body;
  body["error"] = error;
  auto text = std::make_shared<const std::string>(body.dump() + "\n");
  res.status = status;
  res.set_header("Connection", "close");
  res.set_content_provider(text->size(), "application/json", [text](size_t offset, size_t, httplib::DataSink& sink) {
    if (offset < text->size()) sink.write(text->data() + offset, text->size() - offset);
    return false;
  });
}

void refuseLate(httplib::Response& res) { refuseAndClose(res, 408, "the request body arrived too slowly"); }

void refuseCutShort(httplib::Response& res) {
  refuseAndClose(res, 400, "the request body ended before its stated length");
}

void refuseTooLarge(httplib::Response& res, std::size_t limit) {
  nlohmann::ordered_json body;
  body["error"] = fmt::format("the request body is larger than this route takes ({} KiB)", limit >> 10);
  res.status = 413;
  // The rest of the body is never read, so the connection cannot be reused.
  res.set_header("Connection", "close");
  setBody(res, body.dump() + "\n", "application/json");
}

// Makes room for `more` bytes. On Linux, with a stated length (already
// checked against the route's limit) the room for all of it is reserved at
// once: that is address space only, made memory page by page as the bytes
// are written, so a stated length alone costs no memory and the body is never
// copied to grow. Elsewhere a reservation may be charged in full, so the
// buffer doubles as bytes arrive, never past the stated length.
void growFor(std::string& body, std::size_t more, std::size_t announced) {
  const std::size_t needed = body.size() + more;
  if (needed <= body.capacity()) return;
  std::size_t next = std::max(needed, std::max<std::size_t>(body.capacity() * 2, 64 << 10));
#ifdef _WIN32
  if (announced >= needed) next = std::min(next, announced);
#else
  if (announced >= needed) next = announced;
#endif
  body.reserve(next);
  // Large opened bodies on huge pages make the save from them about twice as fast.
  if (next >= (std::size_t{2} << 20))
    platform::preferHugePages(body.data() + body.size(), body.capacity() - body.size());
}

// Whether the rest of a body can be read from the socket here rather than
// through the library, which reads 4 KiB at a time with a wait before each
// read (a third of the time of opening a big mod by its bytes). Only a plain
// body of stated length qualifies: chunked or compressed bodies need the
// library's decoding.
bool plainBodyOfStatedLength(const httplib::Request& req) {
  return req.has_header("Content-Length") && !req.has_header("Transfer-Encoding") &&
         !req.has_header("Content-Encoding");
}

// Below this much body still to come, the library's reads are quick enough.
constexpr std::size_t kDirectReadFrom = 1 << 20;

// The socket of the connection `req` came on, or -1 where it cannot be found.
std::intptr_t connectionSocket(const httplib::Request& req) {
  return platform::findConnectionSocket({req.local_addr, req.local_port}, {req.remote_addr, req.remote_port});
}

enum class DirectRead { Whole, CutShort, Late };

// Reads the rest of a body of `announced` bytes from `sock` straight into
// `body`, whose room is already reserved. Every read waits at most the idle
// time-out, and the body as a whole must keep to its deadline.
//
// The library has handed over the first part of the body by now, and with it
// everything it had read ahead from the socket: it reads ahead at most one
// 4 KiB buffer, and asks for 4 KiB per part, so whatever it held was handed
// over in that first part unless the body ended there.
DirectRead readRestFromSocket(std::intptr_t sock, std::string& body, std::size_t announced,
                              std::chrono::steady_clock::time_point started) {
  DirectRead outcome = DirectRead::Whole;
  body.resize_and_overwrite(announced, [&](char* data, std::size_t) {
    std::size_t have = body.size();
    while (have < announced) {
      const std::size_t n =
          platform::receiveSome(sock, data + have, announced - have, static_cast<int>(kIdleSeconds * 1000));
      if (n == 0) {
        outcome = DirectRead::CutShort;
        break;
      }
      have += n;
      const auto allowed = kBodyGrace + std::chrono::seconds(have / kBodyBytesPerSecond);
      if (have < announced && std::chrono::steady_clock::now() - started > allowed) {
        outcome = DirectRead::Late;
        break;
      }
    }
    return have;
  });
  return outcome;
}

}  // namespace

std::string contentTypeFor(std::string_view path) {
  struct Type {
    std::string_view ext, type;
  };
  static constexpr Type kTypes[] = {
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".ttf", "font/ttf"},
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".ico", "image/vnd.microsoft.icon"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".xml", "text/xml; charset=utf-8"},
  };
  std::string ext(extensionOf(entryLastPart(path)));
  if (ext.empty()) return "";
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const Type& t : kTypes)
    if (t.ext.substr(1) == ext) return std::string(t.type);
  return "";
}

struct Server::Impl {
  LoopbackServer http;
  std::thread thread;
  int port = 0;
};

Server::Server(App& app) : app_(app), impl_(std::make_unique<Impl>()) {}

Server::~Server() { stop(); }

void Server::stop() {
  if (impl_->thread.joinable()) {
    impl_->http.stop();
    impl_->thread.join();
  }
}

int Server::port() const { return impl_->port; }

std::string takeBody(const httplib::Request& req) {
  // Not const where it was made: the frame's own copy for this handler, or
  // the library's request for routes that read no body of their own.
  return std::move(const_cast<httplib::Request&>(req).body);
}

void setBody(httplib::Response& res, std::string body, const std::string& contentType) {
  auto data = std::make_shared<const std::string>(std::move(body));
  res.set_content_provider(data->size(), contentType, [data](size_t offset, size_t length, httplib::DataSink& sink) {
    if (offset >= data->size()) return true;
    return sink.write(data->data() + offset, std::min(length, data->size() - offset));
  });
}

void writeReply(httplib::Response& res, const Result<ApiValue>& r) {
  if (!r) {
    nlohmann::ordered_json body;
    body["error"] = r.error().text;
    res.status = 400;
    setBody(res, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", "application/json");
    return;
  }
  if (!r->has_value()) return;
  res.status = 200;
  setBody(res, (*r)->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", "application/json");
}

httplib::Server::Handler wrapAPI(App& app, ApiFunc handler) {
  return [&app, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    if (!tokenAllowed(app, req)) {
      res.status = 403;
      setBody(res, "forbidden\n", "text/plain; charset=utf-8");
      return;
    }
    app.stampPing();
    Result<ApiValue> r;
    try {
      r = handler(app, req, res);
    } catch (const std::exception& e) {
      // Handlers return errors as values; this only keeps a stray library
      // exception from taking the connection down.
      r = fail(e.what());
    }
    writeReply(res, r);
  };
}

Result<int> Server::listen() {
  httplib::Server& http = impl_->http;
  http.new_task_queue = [] { return new ThreadPerConnection(kMaxConnections); };
  // A request's headers and body must keep arriving; a connection that goes
  // quiet is closed. Handlers (dialogs, long saves) run with no time limit.
  http.set_keep_alive_max_count(std::numeric_limits<size_t>::max());
  http.set_keep_alive_timeout(kIdleSeconds);
  http.set_read_timeout(kIdleSeconds);
  http.set_write_timeout(kWriteSeconds);

  std::map<std::string, std::size_t, std::less<>> limits;
  std::size_t largest = kDefaultBodyLimit;
  for (const Route& route : apiRoutes()) {
    limits.emplace(route.path, bodyLimitOf(route));
    largest = std::max(largest, bodyLimitOf(route));
  }
  // Only a backstop: every body is read through a route's own limit below.
  http.set_payload_max_length(largest);
  // Refuses a request from its headers alone: a route without the token,
  // or a stated body longer than the route takes. Gives true when refused.
  auto refused = [this, limits](const httplib::Request& req, httplib::Response& res) {
    auto route = limits.find(req.path);
    if (route != limits.end() && !tokenAllowed(app_, req)) {
      res.status = 403;
      res.set_header("Connection", "close");
      setBody(res, "forbidden\n", "text/plain; charset=utf-8");
      return true;
    }
    const std::size_t limit = route != limits.end() ? route->second : kDefaultBodyLimit;
    if (announcedLength(req) > limit) {
      refuseTooLarge(res, limit);
      return true;
    }
    return false;
  };
  // Runs once the headers are in and before any of the body is read.
  http.set_pre_routing_handler([refused](const httplib::Request& req, httplib::Response& res) {
    return refused(req, res) ? httplib::Server::HandlerResponse::Handled : httplib::Server::HandlerResponse::Unhandled;
  });
  // A client that waits for "100 Continue" before sending its body gets the
  // refusal instead.
  http.set_expect_100_continue_handler(
      [refused](const httplib::Request& req, httplib::Response& res) { return refused(req, res) ? res.status : 100; });

  // The one route without the token: a browser started through the system
  // gets a single-use code in its address instead, and the page trades it
  // here for the token. The code is in the query; no body is read.
  http.Post("/api/launch", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader&) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("Connection", "close");
    std::optional<std::string> token = app_.redeemLaunchCode(req.get_param_value("code"));
    if (!token) {
      res.status = 403;
      setBody(res, "{\"error\":\"this launch address was already used or is not this engine's\"}\n",
              "application/json");
      return;
    }
    res.status = 200;
    setBody(res, nlohmann::ordered_json{{"token", *token}}.dump() + "\n", "application/json");
  });
  for (const Route& route : apiRoutes()) {
    auto h = wrapAPI(app_, route.handler);
    http.Get(route.path, h);
    http.Options(route.path, h);
    // The body is read here, through the route's limit, into a buffer that
    // grows with what arrives (a stated length reserves nothing up front).
    httplib::Server::HandlerWithContentReader limited = [h, limit = bodyLimitOf(route)](
                                                            const httplib::Request& req, httplib::Response& res,
                                                            const httplib::ContentReader& content) {
      std::string body;
      const std::size_t announced = std::min(announcedLength(req), limit);
      bool mayReadDirect = plainBodyOfStatedLength(req) && announced >= kDirectReadFrom;
      bool over = false, late = false, direct = false;
      DirectRead rest = DirectRead::Whole;
      const int statusBefore = res.status;
      const auto started = std::chrono::steady_clock::now();
      const bool whole = content([&](const char* data, size_t n) {
        if (n > limit - body.size()) {
          over = true;
          return false;
        }
        const auto allowed = kBodyGrace + std::chrono::seconds((body.size() + n) / kBodyBytesPerSecond);
        if (std::chrono::steady_clock::now() - started > allowed) {
          late = true;
          return false;
        }
        growFor(body, n, announced);
        body.append(data, n);
        if (mayReadDirect && announced - body.size() >= kDirectReadFrom) {
          mayReadDirect = false;  // looked for once
          if (std::intptr_t sock = connectionSocket(req); sock != -1) {
            // The rest comes from the socket here; stopping the library's
            // read leaves the connection just past the body.
            direct = true;
            rest = readRestFromSocket(sock, body, announced, started);
            return false;
          }
        }
        return true;
      });
      if (over) return refuseTooLarge(res, limit);
      if (late || rest == DirectRead::Late) return refuseLate(res);
      // A body that stopped short is not handed on as if it were whole.
      if (direct ? rest != DirectRead::Whole : !whole) return refuseCutShort(res);
      // The library marked the read it was told to stop as failed.
      if (direct) res.status = statusBefore;
      httplib::Request withBody = req;
      withBody.body = std::move(body);
      h(withBody, res);
    };
    http.Post(route.path, limited);
    http.Put(route.path, limited);
    http.Patch(route.path, limited);
    http.Delete(route.path, limited);
  }
  // Bodies sent anywhere else are not read at all.
  httplib::Server::HandlerWithContentReader nowhere = [](const httplib::Request&, httplib::Response& res,
                                                         const httplib::ContentReader&) {
    res.status = 404;
    res.set_header("Connection", "close");
    setBody(res, "404 page not found\n", "text/plain; charset=utf-8");
  };
  http.Post(".*", nowhere);
  http.Put(".*", nowhere);
  http.Patch(".*", nowhere);
  http.Delete(".*", nowhere);
  // Everything else is a file of the page; unknown paths (including
  // /api/ paths that are not routes) are 404.
  auto files = [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    const WebFile* f = findWebFile(req.path);
    if (!f) {
      res.status = 404;
      setBody(res, "404 page not found\n", "text/plain; charset=utf-8");
      return;
    }
    std::string type = contentTypeFor(f->path);
    // A sized content provider is sent as it is: set_content would let the
    // library Brotli-compress three.js at its top quality on every load, which
    // takes tens of seconds for a page served over loopback.
    std::string_view data = f->data;
    res.set_content_provider(data.size(), type.empty() ? "application/octet-stream" : type,
                             [data](size_t offset, size_t length, httplib::DataSink& sink) {
                               if (offset >= data.size()) return true;
                               return sink.write(data.data() + offset, std::min(length, data.size() - offset));
                             });
  };
  http.Get(".*", files);

  int port = http.bind_to_any_port("127.0.0.1");
  if (port < 0) return fail("listen tcp 127.0.0.1:0: cannot open the loopback listener");
  impl_->http.widenBacklog(kListenBacklog);
  impl_->port = port;
  impl_->thread = std::thread([&http] { http.listen_after_bind(); });
  // stop() is a no-op until the loop runs, so don't hand out a server that
  // could not be stopped.
  while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return port;
}

}  // namespace pelterra
