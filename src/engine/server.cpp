// The HTTP frame: the loopback listener, the connection policy, the request
// body reader, the static file handler over the embedded page, and the call
// into every API route. HTTP/1.1 comes from Boost.Beast over Boost.Asio.
//
// Threads: a few I/O threads run every connection's reads and writes (each
// connection on a strand of its own). An API handler runs on a thread of its
// own, so that a request waiting in a dialog or a long build blocks nobody
// else; its reply goes back to the connection's strand.
#include "engine/server.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/web_files.h"
#include "platform/files.h"
#include "util/paths.h"
#include "util/text.h"
#include "util/thread.h"

namespace pelterra {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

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

std::size_t bodyLimitOf(const Route& route) { return route.bodyLimit ? route.bodyLimit : kDefaultBodyLimit; }

const Route* findRoute(std::string_view path) {
  for (const Route& route : apiRoutes())
    if (path == route.path) return &route;
  return nullptr;
}

HttpReply textReply(int status, std::string text) {
  HttpReply res;
  res.status = status;
  setBody(res, std::move(text), "text/plain; charset=utf-8");
  return res;
}

HttpReply jsonError(int status, const std::string& error) {
  nlohmann::ordered_json body;
  body["error"] = error;
  HttpReply res;
  res.status = status;
  setBody(res, body.dump() + "\n", "application/json");
  return res;
}

// --- The connection policy: what a request gets from its head alone.

// A refusal ends its connection: what the client still sends is never read.
HttpReply closing(HttpReply res) {
  res.close = true;
  return res;
}

HttpReply forbidden() { return closing(textReply(403, "forbidden\n")); }
HttpReply notFound() { return closing(textReply(404, "404 page not found\n")); }
HttpReply tooLarge(std::size_t limit) {
  return closing(jsonError(413, fmt::format("the request body is larger than this route takes ({} KiB)", limit >> 10)));
}
HttpReply late() { return closing(jsonError(408, "the request body arrived too slowly")); }
HttpReply cutShort() { return closing(jsonError(400, "the request body ended before its stated length")); }

HttpReply badRequest(int status) {
  HttpReply res = textReply(status, status == 431 ? "request header fields too large\n" : "bad request\n");
  res.close = true;
  return res;
}

bool isBodyMethod(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

bool isApiMethod(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS" || isBodyMethod(method);
}

// What the frame does with a request once its head is in.
struct Plan {
  enum Kind { Refuse, Launch, Api, File } kind = Refuse;
  HttpReply refusal;             // Refuse
  const Route* route = nullptr;  // Api
  std::size_t bodyLimit = 0;     // Api: the most body read
};

// Decides from the head alone, before any of the body is read: a foreign
// Host, an API route without the token, a stated body longer than the
// route takes, and bodies sent where nothing reads them are all refused.
Plan planFor(const App& app, const HttpRequest& req, std::optional<std::uint64_t> statedLength, int port) {
  Plan plan;
  if (!hostAllowed(req.header("Host"), port)) {
    plan.refusal = forbidden();
    return plan;
  }
  const Route* route = findRoute(req.path);
  if (route && !tokenAllowed(app, req)) {
    plan.refusal = forbidden();
    return plan;
  }
  const std::size_t limit = route ? bodyLimitOf(*route) : kDefaultBodyLimit;
  if (statedLength && *statedLength > limit) {
    plan.refusal = tooLarge(limit);
    return plan;
  }
  // The one route without the token: a browser started through the system
  // gets a single-use code in its address instead, and the page trades it
  // here for the token. The code is in the query; no body is read.
  if (req.method == "POST" && req.path == "/api/launch") {
    plan.kind = Plan::Launch;
    return plan;
  }
  if (route && isApiMethod(req.method)) {
    plan.kind = Plan::Api;
    plan.route = route;
    plan.bodyLimit = limit;
    return plan;
  }
  // Bodies sent anywhere else are not read at all.
  if (!route && (req.method == "GET" || req.method == "HEAD")) {
    plan.kind = Plan::File;
    return plan;
  }
  plan.refusal = notFound();
  return plan;
}

HttpReply launchReply(App& app, const HttpRequest& req) {
  HttpReply res;
  res.setHeader("Cache-Control", "no-store");
  res.close = true;
  std::optional<std::string> token = app.redeemLaunchCode(req.param("code"));
  if (!token) {
    res.status = 403;
    setBody(res, "{\"error\":\"this launch address was already used or is not this engine's\"}\n", "application/json");
    return res;
  }
  res.status = 200;
  setBody(res, nlohmann::ordered_json{{"token", *token}}.dump() + "\n", "application/json");
  return res;
}

// --- The static file server: every path that is not an API route is a file
// of the embedded page; unknown paths (including /api/ paths that are not
// routes) are 404.
HttpReply serveWebFile(const HttpRequest& req) {
  const WebFile* f = findWebFile(req.path);
  HttpReply res = f ? HttpReply{} : notFound();
  res.setHeader("Cache-Control", "no-store");
  if (!f) return res;
  std::string type = contentTypeFor(f->path);
  res.status = 200;
  setBody(res, std::string(f->data), type.empty() ? "application/octet-stream" : type);
  return res;
}

HttpReply callApi(App& app, const Route& route, const HttpRequest& req) {
  HttpReply res;
  app.stampPing();
  Result<ApiValue> r;
  try {
    r = route.handler(app, req, res);
  } catch (const std::exception& e) {
    // Handlers return errors as values; this only keeps a stray library
    // exception from taking the connection down.
    r = fail(e.what());
  }
  writeReply(res, r);
  return res;
}

// --- The body reader.

// Makes room for `more` bytes. Where reservations are lazy, with a stated
// length (already checked against the route's limit) the room for all of it
// is reserved at once: that is address space only, made memory page by page
// as the bytes are written, so a stated length alone costs no memory and the
// body is never copied to grow. Elsewhere the buffer doubles as bytes
// arrive, never past the stated length.
void growFor(std::string& body, std::size_t more, std::size_t announced) {
  const std::size_t needed = body.size() + more;
  if (needed <= body.capacity()) return;
  std::size_t next = std::max(needed, std::max<std::size_t>(body.capacity() * 2, 64 << 10));
  if (announced >= needed) next = platform::reservationsAreLazy() ? announced : std::min(next, announced);
  body.reserve(next);
  // Large opened bodies on huge pages make the save from them about twice as fast.
  if (next >= (std::size_t{2} << 20))
    platform::preferHugePages(body.data() + body.size(), body.capacity() - body.size());
}

// A Beast body whose reader grows a std::string by growFor. The parser
// checks the route's limit before it hands any bytes over.
struct GrowingBody {
  using value_type = std::string;

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(const boost::optional<std::uint64_t>& length, beast::error_code& ec) {
      announced_ = length ? static_cast<std::size_t>(std::min<std::uint64_t>(*length, SIZE_MAX)) : 0;
      ec = {};
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, beast::error_code& ec) {
      const std::size_t n = net::buffer_size(buffers);
      growFor(body_, n, announced_);
      for (net::const_buffer b : beast::buffers_range_ref(buffers))
        body_.append(static_cast<const char*>(b.data()), b.size());
      ec = {};
      return n;
    }

    void finish(beast::error_code& ec) { ec = {}; }

   private:
    value_type& body_;
    std::size_t announced_ = 0;
  };
};

HttpRequest requestFromHead(const http::request_parser<http::empty_body>& parser) {
  const auto& head = parser.get();
  HttpRequest req;
  req.method = std::string(head.method_string());
  std::string_view target = head.target();
  const std::size_t q = target.find('?');
  req.path = percentDecode(target.substr(0, q), false);
  if (q != std::string_view::npos) req.params = parseQuery(target.substr(q + 1));
  for (const auto& field : head) req.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  return req;
}

// --- Connections and the listener.

class Connection;

// What every connection shares: the app, the limits and the listener's
// count of connections.
struct Shared {
  App& app;
  ServerLimits limits;
  net::io_context ioc;
  tcp::acceptor acceptor{net::make_strand(ioc)};
  // Keeps the I/O threads running while every connection is in a handler.
  net::executor_work_guard<net::io_context::executor_type> work{ioc.get_executor()};
  int port = 0;

  std::mutex mu;
  std::condition_variable changed;
  std::size_t live = 0;  // connections started and not yet ended
  std::unordered_map<const Connection*, std::weak_ptr<Connection>> connections;
  // A connection accepted while every slot was busy, served once one frees.
  std::optional<tcp::socket> waiting;
  bool stopping = false;

  Shared(App& a, const ServerLimits& l) : app(a), limits(l) {}

  void accept();
  void onAccept(beast::error_code ec, tcp::socket socket);
  void start(tcp::socket socket);  // caller holds mu
  void ended(const Connection* c);
  void becameIdle(Connection& c);
  bool evictOneIdle();  // caller holds mu
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Shared& shared, tcp::socket socket)
      : shared_(shared), stream_(std::move(socket)), bodyTimer_(stream_.get_executor()) {}
  // Told from the listener's strand, never from inside a caller that holds
  // the listener's lock and dropped the last reference.
  ~Connection() {
    Shared& shared = shared_;
    const Connection* self = this;
    net::post(shared.acceptor.get_executor(), [&shared, self] { shared.ended(self); });
  }

  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      self->headStarted_ = Clock::now();
      self->readHead();
    });
  }

  // Closes the connection if it is waiting for its next request, and says
  // whether it was. Any thread.
  bool evictIfIdle() {
    int idle = kIdle;
    if (!state_.compare_exchange_strong(idle, kEvicted)) return false;
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->closeNow(); });
    return true;
  }

  // Ends the connection at its next step. Any thread.
  void shutDown() {
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->closeNow(); });
  }

  bool idle() const { return state_.load() == kIdle; }

 private:
  static constexpr int kBusy = 0, kIdle = 1, kEvicted = 2;
  enum class BodyStop { None, Paused, Late };

  const ServerLimits& limits() const { return shared_.limits; }

  void closeNow() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
    bodyTimer_.cancel();
  }

  // Waits, at most the idle time, for the first byte of the next request.
  void waitForNext() {
    if (buffer_.size() > 0) {
      headStarted_ = Clock::now();
      return readHead();
    }
    state_.store(kIdle);
    shared_.becameIdle(*this);
    stream_.expires_after(limits().idleTime);
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      int idle = kIdle;
      if (!self->state_.compare_exchange_strong(idle, kBusy)) return;  // evicted
      if (ec) return;                                                  // quiet for too long, or closed by the client
      self->buffer_.commit(n);
      self->headStarted_ = Clock::now();
      self->readHead();
    });
  }

  // The request line and header fields must all arrive within the header
  // time, however they are spread out.
  void readHead() {
    head_.emplace();
    head_->header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(limits().headerBytes, UINT32_MAX)));
    // The route's limit is known only once the head is in (planFor).
    head_->body_limit(boost::none);
    stream_.expires_at(headStarted_ + limits().headerTime);
    http::async_read_header(stream_, buffer_, *head_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHead(ec); });
  }

  void onHead(beast::error_code ec) {
    if (ec == http::error::header_limit) return send(badRequest(431));
    // A time-out has closed the socket; a client that left needs no answer.
    if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == net::error::eof ||
        ec == net::error::operation_aborted || ec == net::error::connection_reset)
      return;
    if (ec) return send(badRequest(400));
    stream_.expires_never();
    request_ = requestFromHead(*head_);
    const auto& head = head_->get();
    keepAlive_ = head.keep_alive();
    headOnly_ = head.method() == http::verb::head;
    const bool hasBody = head_->chunked() || head_->content_length().value_or(0) > 0;
    bodyRead_ = !hasBody;
    std::optional<std::uint64_t> stated;
    if (head_->content_length()) stated = *head_->content_length();
    Plan plan = planFor(shared_.app, request_, stated, shared_.port);
    switch (plan.kind) {
      case Plan::Refuse: return send(std::move(plan.refusal));
      case Plan::Launch: return send(launchReply(shared_.app, request_));
      case Plan::File: return send(serveWebFile(request_));
      case Plan::Api:
        route_ = plan.route;
        if (!hasBody) return runHandler();
        return readBody(plan.bodyLimit,
                        head.count(http::field::expect) && equalsNoCase(head[http::field::expect], "100-continue"));
    }
  }

  void readBody(std::size_t limit, bool expectsContinue) {
    // A body of stated length is read straight into the request in large
    // reads (a dropped mod is hundreds of megabytes); a chunked one goes
    // through the parser, which decodes it and keeps to the limit.
    plainLength_.reset();
    if (!head_->chunked() && head_->content_length()) {
      plainLength_ = static_cast<std::size_t>(*head_->content_length());  // at most `limit` (planFor)
      head_.reset();
    } else {
      body_.emplace(std::move(*head_));
      head_.reset();
      body_->body_limit(limit);
    }
    bodyLimit_ = limit;
    readingBody_ = true;
    bodyStarted_ = bodyProgress_ = Clock::now();
    bodyStop_ = BodyStop::None;
    if (expectsContinue) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      stream_.expires_after(limits().writeTime);
      net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         if (ec) return;
                         self->stream_.expires_never();
                         self->startBody();
                       });
      return;
    }
    startBody();
  }

  void startBody() {
    armBodyTimer();
    if (!plainLength_) return readBodySome();
    // What the head's read took of the body already.
    std::string& body = request_.body;
    const std::size_t took = std::min(buffer_.size(), *plainLength_);
    growFor(body, took, *plainLength_);
    body.append(static_cast<const char*>(buffer_.data().data()), took);
    buffer_.consume(took);
    readPlainSome();
  }

  void readPlainSome() {
    std::string& body = request_.body;
    const std::size_t have = body.size();
    if (have == *plainLength_) return bodyDone();
    const std::size_t chunk = std::min<std::size_t>(*plainLength_ - have, 4 << 20);
    growFor(body, chunk, *plainLength_);
    body.resize(have + chunk);
    stream_.async_read_some(net::buffer(body.data() + have, chunk),
                            [self = shared_from_this(), have, chunk](beast::error_code ec, std::size_t n) {
                              self->request_.body.resize(have + std::min(n, chunk));
                              const bool whole = !ec && self->request_.body.size() == *self->plainLength_;
                              if (self->bodyStopped(ec, n, whole)) return;
                              self->readPlainSome();
                            });
  }

  // After a read of the body: whether it ended the body's reading with a
  // refusal (late, paused, cut short, too large).
  // A body that arrived whole in time is not late.
  bool bodyStopped(beast::error_code ec, std::size_t n, bool whole) {
    if (n > 0) bodyProgress_ = Clock::now();
    if (whole) return false;
    if (bodyStop_ != BodyStop::None || ec || Clock::now() > bodyLateAt()) {
      readingBody_ = false;
      bodyTimer_.cancel();
      if (bodyStop_ == BodyStop::Paused) send(cutShort());
      else if (bodyStop_ == BodyStop::Late || !ec) send(late());
      else if (ec == http::error::body_limit) send(tooLarge(bodyLimit_));
      else send(cutShort());
      return true;
    }
    return false;
  }

  void bodyDone() {
    readingBody_ = false;
    bodyTimer_.cancel();
    bodyRead_ = true;
    if (body_) request_.body = std::move(body_->get().body());
    body_.reset();
    runHandler();
  }

  // The body's deadlines: a pause of bodyPause means the body ended short;
  // a body behind bodyGrace plus its length at bodyBytesPerSecond is late.
  // The timer cancels the read rather than closing the socket, so that the
  // refusal can still be sent.
  Clock::time_point bodyLateAt() const {
    const std::size_t have = body_ ? body_->get().body().size() : request_.body.size();
    return bodyStarted_ + limits().bodyGrace +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
               static_cast<double>(have) / static_cast<double>(std::max<std::size_t>(limits().bodyBytesPerSecond, 1))));
  }

  void armBodyTimer() {
    bodyTimer_.expires_at(std::min(bodyProgress_ + limits().bodyPause, bodyLateAt()));
    bodyTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || !self->readingBody_) return;
      const auto now = Clock::now();
      if (now >= self->bodyProgress_ + self->limits().bodyPause) {
        self->bodyStop_ = BodyStop::Paused;
      } else if (now >= self->bodyLateAt()) {
        self->bodyStop_ = BodyStop::Late;
      } else {
        return self->armBodyTimer();
      }
      beast::error_code ignored;
      self->stream_.socket().cancel(ignored);
    });
  }

  void readBodySome() {
    http::async_read_some(stream_, buffer_, *body_, [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      self->onBodyRead(ec, n);
    });
  }

  void onBodyRead(beast::error_code ec, std::size_t n) {
    if (bodyStopped(ec, n, !ec && body_->is_done())) return;
    if (body_->is_done()) return bodyDone();
    readBodySome();
  }

  // Handlers may wait on a dialog for as long as the user takes: each runs
  // on a thread of its own, and its reply is written from the strand.
  void runHandler() {
    runDetached([self = shared_from_this()] {
      HttpReply reply = callApi(self->shared_.app, *self->route_, self->request_);
      self->request_ = HttpRequest{};
      net::post(self->stream_.get_executor(),
                [self, reply = std::move(reply)]() mutable { self->send(std::move(reply)); });
    });
  }

  void send(HttpReply reply) {
    head_.reset();
    body_.reset();
    // A refusal ends the connection, and so does a reply to a request whose
    // body was left unread: its bytes would be taken for the next request.
    closeAfter_ = reply.close || !keepAlive_ || !bodyRead_;
    out_ = {};
    out_.version(11);
    out_.result(static_cast<unsigned>(reply.status));
    for (auto& [name, value] : reply.headers) out_.set(name, value);
    if (!reply.contentType.empty()) out_.set(http::field::content_type, reply.contentType);
    out_.content_length(reply.body.size());
    if (!headOnly_) out_.body() = std::move(reply.body);
    out_.keep_alive(!closeAfter_);
    stream_.expires_after(limits().writeTime);
    http::async_write(stream_, out_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->out_ = {};
      if (ec) return;
      self->stream_.expires_never();
      if (self->closeAfter_) return self->linger();
      self->keepAlive_ = true;
      self->bodyRead_ = true;
      self->headOnly_ = false;
      self->waitForNext();
    });
  }

  // Stops sending, then discards what the client still sends for a short
  // while, so that the refusal reaches it before the close resets the
  // connection; then closes.
  void linger() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    lingerLeft_ = limits().lingerBytes;
    stream_.expires_after(limits().lingerTime);
    drain();
  }

  void drain() {
    buffer_.consume(buffer_.size());
    stream_.async_read_some(buffer_.prepare(16 << 10),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec || n >= self->lingerLeft_) return self->closeNow();
                              self->lingerLeft_ -= n;
                              self->drain();
                            });
  }

  Shared& shared_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  net::steady_timer bodyTimer_;
  std::atomic<int> state_{kBusy};

  std::optional<http::request_parser<http::empty_body>> head_;
  std::optional<http::request_parser<GrowingBody>> body_;
  Clock::time_point headStarted_, bodyStarted_, bodyProgress_;
  BodyStop bodyStop_ = BodyStop::None;
  HttpRequest request_;
  const Route* route_ = nullptr;
  bool keepAlive_ = true, bodyRead_ = true, headOnly_ = false, closeAfter_ = false;
  http::response<http::string_body> out_;
  std::size_t bodyLimit_ = 0;
  std::optional<std::size_t> plainLength_;  // a body of stated length, read without the parser
  bool readingBody_ = false;
  std::size_t lingerLeft_ = 0;
};

void Shared::accept() {
  acceptor.async_accept(net::make_strand(ioc),
                        [this](beast::error_code ec, tcp::socket socket) { onAccept(ec, std::move(socket)); });
}

void Shared::onAccept(beast::error_code ec, tcp::socket socket) {
  if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
  std::unique_lock lock(mu);
  if (stopping) return;
  if (!ec) {
    if (live >= limits.maxConnections && !evictOneIdle()) {
      // Every slot is busy with a request: this one waits for a slot, and
      // the connections after it wait in the listen backlog.
      waiting.emplace(std::move(socket));
      return;
    }
    start(std::move(socket));
  }
  lock.unlock();
  accept();
}

void Shared::start(tcp::socket socket) {
  auto c = std::make_shared<Connection>(*this, std::move(socket));
  ++live;
  connections.emplace(c.get(), c);
  c->start();
}

bool Shared::evictOneIdle() {
  for (auto& [raw, weak] : connections)
    if (std::shared_ptr<Connection> c = weak.lock(); c && c->evictIfIdle()) return true;
  return false;
}

void Shared::becameIdle(Connection& c) {
  std::lock_guard lock(mu);
  if (waiting && !stopping) c.evictIfIdle();  // its end lets the waiting one in
}

void Shared::ended(const Connection* c) {
  std::lock_guard lock(mu);
  connections.erase(c);
  --live;
  if (waiting && !stopping) {
    tcp::socket next = std::move(*waiting);
    waiting.reset();
    start(std::move(next));
    accept();
  }
  changed.notify_all();
}

}  // namespace

bool hostAllowed(std::string_view host, int port) {
  const std::string suffix = ":" + std::to_string(port);
  if (!host.ends_with(suffix)) return false;
  host.remove_suffix(suffix.size());
  return host == "127.0.0.1" || equalsNoCase(host, "localhost");
}

bool tokenAllowed(const App& app, const HttpRequest& req) {
  if (sameSecret(req.header("X-Token"), app.token)) return true;
  return req.hasParam("t") && sameSecret(req.param("t"), app.token);
}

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

std::string takeBody(const HttpRequest& req) {
  // Not const where it was made: the frame's own request for this handler.
  return std::move(const_cast<HttpRequest&>(req).body);
}

void setBody(HttpReply& res, std::string body, const std::string& contentType) {
  res.body = std::move(body);
  res.contentType = contentType;
}

void writeReply(HttpReply& res, const Result<ApiValue>& r) {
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

struct Server::Impl {
  explicit Impl(App& app, const ServerLimits& limits) : shared(app, limits) {}
  Shared shared;
  std::vector<Thread> threads;
};

Server::Server(App& app, const ServerLimits& limits) : app_(app), impl_(std::make_unique<Impl>(app, limits)) {}

Server::~Server() { stop(); }

int Server::port() const { return impl_->shared.port; }

void Server::stop() {
  if (impl_->threads.empty()) return;
  Shared& s = impl_->shared;
  {
    std::lock_guard lock(s.mu);
    s.stopping = true;
    s.waiting.reset();
    for (auto& [raw, weak] : s.connections)
      if (std::shared_ptr<Connection> c = weak.lock()) c->shutDown();
  }
  net::post(s.acceptor.get_executor(), [&s] {
    beast::error_code ec;
    s.acceptor.close(ec);
  });
  {
    // A handler still running (an open dialog) is waited for.
    std::unique_lock lock(s.mu);
    s.changed.wait(lock, [&s] { return s.live == 0; });
  }
  s.work.reset();
  s.ioc.stop();
  for (Thread& t : impl_->threads) t.join();
  impl_->threads.clear();
}

Result<int> Server::listen() {
  Shared& s = impl_->shared;
  beast::error_code ec;
  const tcp::endpoint at(net::ip::make_address_v4("127.0.0.1"), 0);
  s.acceptor.open(at.protocol(), ec);
  if (!ec) s.acceptor.bind(at, ec);
  if (!ec) s.acceptor.listen(s.limits.listenBacklog, ec);
  if (ec) return fail("listen tcp 127.0.0.1:0: cannot open the loopback listener");
  s.port = s.acceptor.local_endpoint().port();
  s.accept();
  // Reads and writes only: handlers have threads of their own.
  for (int i = 0; i < 2; ++i) impl_->threads.emplace_back([&s] { s.ioc.run(); });
  return s.port;
}

}  // namespace pelterra
