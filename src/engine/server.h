// The HTTP server of the engine. Internal to engine/: App::start uses it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/app.h"
#include "engine/http.h"

namespace pelterra {

class Server {
 public:
  Server(App& app, const ServerLimits& limits);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  // Binds 127.0.0.1 at a system-chosen port and serves in the background.
  [[nodiscard]] Result<int> listen();
  // Stops accepting, closes every connection and waits until each has ended
  // (a handler still running, such as an open dialog, is waited for).
  void stop();
  int port() const;

 private:
  struct Impl;
  App& app_;
  std::unique_ptr<Impl> impl_;
};

// Content type of a page file by its extension; empty when unknown.
std::string contentTypeFor(std::string_view path);

// Writes a handler's answer by the reply convention.
void writeReply(HttpReply& res, const Result<ApiValue>& r);

// The body of a request on a route with a body limit, handed over instead
// of copied (a dropped mod is hundreds of megabytes). The frame makes that
// request object for the one handler it calls, so nothing else reads the
// body afterwards; the request is left with an empty body.
std::string takeBody(const HttpRequest& req);

// Sets a reply body that goes out exactly as given (never compressed: the
// replies travel over loopback).
void setBody(HttpReply& res, std::string body, const std::string& contentType);

// The frame's decisions, each a function of its own so that it can be read
// and tested apart from the sockets.

// Whether a Host field names this engine: "127.0.0.1:<port>" or
// "localhost:<port>" (any case), nothing else. A page from another name that
// resolves to 127.0.0.1 (DNS rebinding) is thereby refused.
bool hostAllowed(std::string_view host, int port);

// The token from the X-Token field, else from the `t` query parameter.
bool tokenAllowed(const App& app, const HttpRequest& req);

}  // namespace pelterra
