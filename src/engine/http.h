// The engine's own request and reply, as handlers see them, and the limits
// the HTTP frame keeps. The frame (server.cpp) fills an HttpRequest from the
// wire and writes an HttpReply back; handlers never see the HTTP library.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelterra {

struct HttpRequest {
  std::string method;  // as sent, e.g. "GET"
  std::string path;    // percent-decoded, without the query
  // The query's name=value pairs in order, percent-decoded ('+' is a space).
  std::vector<std::pair<std::string, std::string>> params;
  // Header fields in order, names as sent.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first value of the query parameter `name`; empty when absent.
  std::string param(std::string_view name) const;
  bool hasParam(std::string_view name) const;
  // The first value of the header field `name` (any case); empty when absent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

struct HttpReply {
  int status = 200;
  std::string contentType;  // empty: no Content-Type field
  // Extra header fields (Cache-Control and the like); Content-Type,
  // Content-Length and Connection are the frame's.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Set by the frame's refusals: the connection ends after this reply.
  bool close = false;

  // Replaces the field `name` (any case), or adds it.
  void setHeader(std::string_view name, std::string value);
  std::string header(std::string_view name) const;
};

// Splits a query ("a=1&b=x%20y") into its percent-decoded pairs.
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query);
// Percent-decodes `text`; with `plusIsSpace`, '+' becomes ' ' (queries).
// A '%' not followed by two hex digits stays as it is.
std::string percentDecode(std::string_view text, bool plusIsSpace);

// What the frame allows a client. The defaults are production's; tests pass
// short times so that they need not wait real tens of seconds.
struct ServerLimits {
  // Connections served at once. Past that, an idle kept-alive connection is
  // closed for a new one; with none idle, new connections wait in the backlog.
  std::size_t maxConnections = 256;
  // Room for a burst of a thousand connections while the served ones finish.
  int listenBacklog = 1024;
  // A request's line and header fields, in bytes and in time from their
  // first byte (from the connection's start for its first request).
  std::size_t headerBytes = 64 << 10;
  std::chrono::milliseconds headerTime = std::chrono::seconds(10);
  // How long a kept-alive connection may wait for its next request.
  std::chrono::milliseconds idleTime = std::chrono::seconds(10);
  // How long a body may pause; a pause this long means the body ended short.
  std::chrono::milliseconds bodyPause = std::chrono::seconds(10);
  // A body as a whole must arrive within bodyGrace plus the time it takes at
  // bodyBytesPerSecond, far slower than any real sender over loopback.
  std::chrono::milliseconds bodyGrace = std::chrono::seconds(15);
  std::size_t bodyBytesPerSecond = 64 << 10;
  // How long a reply may wait for the client to take it.
  std::chrono::milliseconds writeTime = std::chrono::seconds(60);
  // After a refusal the connection stops sending and discards what the client
  // still sends for at most this long and this much, so that the refusal
  // reaches it before the connection is reset; then it is closed.
  std::chrono::milliseconds lingerTime = std::chrono::milliseconds(500);
  std::size_t lingerBytes = 1 << 20;
};

}  // namespace pelterra
