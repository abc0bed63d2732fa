// The frame against clients that misbehave: bodies without a token or over a
// route's limit, connections that never finish, bursts of connections, and
// paths the page hands over for the desktop.
#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "engine/app.h"
#include "files/zip.h"
#include "test_util.h"
#include "util/thread.h"

using namespace pelterra;

namespace {

// A desktop whose folder dialog stays open until the test closes it, and
// which records what it is asked to show.
class HeldDesktop : public platform::Desktop {
 public:
  platform::DlgRes fileDialog(bool, const std::string&, const std::string&, const std::vector<platform::FileFilter>&,
                              const std::string&, const std::string&) override {
    return {};
  }
  platform::DlgRes pickFolderDialog(const std::string&, const std::string&) override {
    std::unique_lock lock(mu);
    open = true;
    changed.notify_all();
    changed.wait(lock, [this] { return answer.has_value(); });
    return {*answer, true};
  }
  platform::MsgButton msgBox(const std::string&, const std::string&, platform::MsgStyle) override {
    return platform::MsgButton::Ok;
  }
  void shellExec(const std::string& verb, const std::string& file, const std::string&) override {
    std::lock_guard lock(mu);
    shown.push_back(verb + " " + file);
  }

  std::mutex mu;
  std::condition_variable changed;
  bool open = false;
  std::optional<std::string> answer;
  std::vector<std::string> shown;
};

class FrameGuard : public testing::Test {
 protected:
  void SetUp() override {
    // The test's clients share the engine's process: one that writes on
    // after the engine closed a refused request must get an error, not
    // SIGPIPE (the engine's own process ignores it too).
    std::signal(SIGPIPE, SIG_IGN);
    desktop = std::make_shared<HeldDesktop>();
    app = newApp(dir.str(), desktop);
    Result<std::string> address = app->start();
    ASSERT_TRUE(address) << address.error().text;
  }
  void TearDown() override { app->stop(); }

  // The Host field a client of this engine sends.
  std::string hostLine() const { return "Host: 127.0.0.1:" + std::to_string(app->port()) + "\r\n"; }

  // Serves with other limits (shorter times, so that tests need not wait
  // production's tens of seconds).
  void restartWith(const ServerLimits& limits) {
    app->stop();
    app = newApp(dir.str(), desktop);
    Result<std::string> address = app->start(limits);
    ASSERT_TRUE(address) << address.error().text;
  }

  // A raw connection to the engine, with a receive time limit so that a
  // test fails instead of hanging.
  int connectRaw(int recvSeconds = 30) const {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(app->port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd);
      return -1;
    }
    timeval tv{recvSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
  }
  static void sendAll(int fd, const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
      ssize_t n = send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
      ASSERT_GT(n, 0);
      at += static_cast<std::size_t>(n);
    }
  }
  // Everything received until the peer closes (closed true) or goes quiet or
  // fails (closed false).
  static std::string readToEnd(int fd, bool& closed) {
    std::string got;
    char buf[4096];
    for (;;) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n > 0) {
        got.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      // A reset after the reply is a close too: the engine stopped reading.
      closed = n == 0 || errno == ECONNRESET;
      return got;
    }
  }
  // Everything received until the reply's headers end, or the peer closes
  // or goes quiet.
  static std::string readHead(int fd) {
    std::string got;
    char buf[4096];
    while (got.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

  testutil::TempDir dir;
  std::shared_ptr<HeldDesktop> desktop;
  std::unique_ptr<App> app;
};

// The answer comes before a byte of the announced body is sent: the body is
// never read (nor room made for it).
TEST_F(FrameGuard, BodiesAreRefusedFromTheirHeaders) {
  struct Case {
    const char* name;
    std::string head;
    const char* status;
  };
  const std::string t = app->token;
  const Case cases[] = {
      {"no token", "POST /api/ping HTTP/1.1\r\n" + hostLine() + "Content-Length: 300000000\r\n\r\n", "HTTP/1.1 403"},
      {"no token, chunked", "POST /api/config HTTP/1.1\r\n" + hostLine() + "Transfer-Encoding: chunked\r\n\r\n",
       "HTTP/1.1 403"},
      {"over the default limit",
       "POST /api/ping HTTP/1.1\r\n" + hostLine() + "X-Token: " + t + "\r\nContent-Length: 300000000\r\n\r\n",
       "HTTP/1.1 413"},
      {"over the settings limit",
       "POST /api/config HTTP/1.1\r\n" + hostLine() + "X-Token: " + t + "\r\nContent-Length: 5000000\r\n\r\n",
       "HTTP/1.1 413"},
      {"over a file's limit",
       "POST /api/open?name=a.jar HTTP/1.1\r\n" + hostLine() + "X-Token: " + t +
           "\r\nContent-Length: 2000000000\r\n\r\n",
       "HTTP/1.1 413"},
      {"not a route", "POST /nothing HTTP/1.1\r\n" + hostLine() + "Content-Length: 300000000\r\n\r\n", "HTTP/1.1 413"},
  };
  for (const Case& c : cases) {
    int fd = connectRaw(20);
    ASSERT_GE(fd, 0) << c.name;
    sendAll(fd, c.head);
    std::string reply = readHead(fd);
    EXPECT_TRUE(reply.starts_with(c.status)) << c.name << ": " << reply;
    close(fd);
  }
}

// A chunked body (no stated length) is cut off at the route's limit.
TEST_F(FrameGuard, ChunkedBodiesStopAtTheLimit) {
  httplib::Client client("127.0.0.1", app->port());
  std::size_t sent = 0;
  auto res = client.Post(
      "/api/config", {{"X-Token", app->token}},
      [&](size_t, httplib::DataSink& sink) {
        if (sent >= (64u << 20)) {
          sink.done();
          return true;
        }
        const std::string block(1 << 20, ' ');
        if (!sink.write(block.data(), block.size())) return false;
        sent += block.size();
        return true;
      },
      "application/json");
  if (res) {
    EXPECT_EQ(res->status, 413);
  }
  EXPECT_LT(sent, std::size_t{64} << 20);
}

// A connection that never finishes its request is closed after the idle
// time-out, while a request waiting in a dialog all that time is answered.
TEST_F(FrameGuard, IdleConnectionsCloseWhileADialogWaits) {
  auto waiting = testutil::runAsync([&] {
    httplib::Client client("127.0.0.1", app->port());
    client.set_read_timeout(120);
    return client.Get("/api/pickmods", {{"X-Token", app->token}});
  });
  {
    std::unique_lock lock(desktop->mu);
    ASSERT_TRUE(desktop->changed.wait_for(lock, std::chrono::seconds(30), [&] { return desktop->open; }));
  }
  int fd = connectRaw(60);
  ASSERT_GE(fd, 0);
  sendAll(fd, "GET /api/ping HTTP/1.1\r\n" + hostLine());  // headers never end
  auto started = std::chrono::steady_clock::now();
  // The engine may say 400 before it closes; the connection must end.
  char buf[256];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) {
  }
  const auto waited = std::chrono::steady_clock::now() - started;
  close(fd);
  EXPECT_EQ(n, 0) << "the idle connection was kept";
  EXPECT_LT(waited, std::chrono::seconds(45)) << "the idle connection was kept";
  {
    std::lock_guard lock(desktop->mu);
    desktop->answer = dir.str();
    desktop->changed.notify_all();
  }
  auto res = waiting.get();
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(nlohmann::json::parse(res->body)["modsFolder"], dir.str());
}

// A body sent a byte at a time, each byte well inside the idle time-out, is
// refused once the body as a whole is late, small or large.
TEST_F(FrameGuard, ADrippedBodyMeetsADeadline) {
  struct Case {
    const char* route;
    const char* length;
  };
  for (const Case& c : {Case{"/api/config", "100000"}, Case{"/api/open?name=a.jar", "4000000"}}) {
    int fd = connectRaw(1);
    ASSERT_GE(fd, 0);
    sendAll(fd, std::string("POST ") + c.route + " HTTP/1.1\r\n" + hostLine() + "X-Token: " + app->token +
                    "\r\nContent-Type: application/json\r\nContent-Length: " + c.length + "\r\n\r\n{");
    const auto began = std::chrono::steady_clock::now();
    std::string got;
    while (std::chrono::steady_clock::now() - began < std::chrono::seconds(90)) {
      // Each byte comes a second after the last: recv waits that second.
      if (send(fd, " ", 1, MSG_NOSIGNAL) != 1) break;
      char buf[256];
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n > 0) got.append(buf, static_cast<std::size_t>(n));
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) break;
    }
    const auto waited = std::chrono::steady_clock::now() - began;
    close(fd);
    EXPECT_LT(waited, std::chrono::seconds(60)) << c.route << ": a body that barely moves was kept";
    EXPECT_NE(got.find(" 408 "), std::string::npos) << c.route << ": " << got;
  }
}

// A burst of a thousand connections at once: every one is answered.
TEST_F(FrameGuard, ABurstOfAThousandRequestsIsServed) {
  constexpr int kClients = 1000;
  std::vector<int> fds;
  for (int i = 0; i < kClients; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(app->port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);  // in progress
    fds.push_back(fd);
  }
  const std::string request =
      "GET /api/ping HTTP/1.1\r\n" + hostLine() + "Connection: close\r\nX-Token: " + app->token + "\r\n\r\n";
  std::atomic<int> answered{0}, failed{0};
  std::vector<pelterra::Thread> threads;
  for (int part = 0; part < 8; ++part) {
    threads.emplace_back([&, part] {
      for (int i = part; i < kClients; i += 8) {
        int fd = fds[i];
        int flags = 0;
        ioctl(fd, FIONBIO, &flags);  // blocking again
        timeval tv{60, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
          ++failed;
          continue;
        }
        std::string reply = readHead(fd);
        (reply.starts_with("HTTP/1.1 200") ? answered : failed)++;
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int fd : fds) close(fd);
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(answered.load(), kClients);
}

TEST_F(FrameGuard, ModsFolderMustBeAnExistingFullPath) {
  httplib::Client client("127.0.0.1", app->port());
  httplib::Headers token = {{"X-Token", app->token}};
  struct Case {
    std::string folder;
    int status;
  };
  const Case cases[] = {{"mods", 400}, {"./mods", 400}, {dir.str() + "/missing", 400}, {dir.str(), 200}};
  for (const Case& c : cases) {
    auto res = client.Post("/api/config", token, nlohmann::json{{"modsFolder", c.folder}}.dump(), "application/json");
    ASSERT_TRUE(res) << c.folder;
    EXPECT_EQ(res->status, c.status) << c.folder << ": " << res->body;
  }
  auto info = client.Get("/api/info", token);
  EXPECT_EQ(nlohmann::json::parse(info->body)["config"]["modsFolder"], dir.str());
}

TEST_F(FrameGuard, RevealTakesOnlyAnExistingLocalPath) {
  httplib::Client client("127.0.0.1", app->port());
  httplib::Headers token = {{"X-Token", app->token}};
  for (const std::string& p :
       {std::string("https://example.com/x"), std::string("file:///etc/passwd"), std::string("smb://host/share"),
        std::string("relative/file.jar"), dir.str() + "/missing.jar"}) {
    auto res = client.Get("/api/reveal?p=" + httplib::detail::encode_query_param(p), token);
    ASSERT_TRUE(res) << p;
    EXPECT_EQ(res->status, 400) << p;
  }
  auto res = client.Get("/api/reveal?p=" + httplib::detail::encode_query_param(dir.str()), token);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  std::lock_guard lock(desktop->mu);
  EXPECT_EQ(desktop->shown, std::vector<std::string>{"reveal " + dir.str()});
}

// A body of many megabytes arrives whole, and the kept-alive connection then
// serves its next request from just past the body.
TEST_F(FrameGuard, ALargeBodyArrivesWholeAndTheConnectionGoesOn) {
  std::mt19937 random(16);
  std::string noise(12u << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const std::string png = testutil::readFile(testutil::corpusDir() / "skins/skinview3d/hacksore_64x32.png");
  ASSERT_FALSE(png.empty());
  zip::Writer w;
  for (const auto& [name, data] :
       std::vector<std::pair<std::string, std::string>>{{"assets/mm/noise.bin", noise},
                                                        {"assets/mm/textures/item/gem.png", png},
                                                        {"fabric.mod.json", R"({"id":"mm","name":"My Mod"})"}}) {
    zip::FileHeader h;
    h.name = name;
    h.method = zip::kStore;
    ASSERT_TRUE(w.add(h, data));
  }
  Result<std::string> jar = w.finish();
  ASSERT_TRUE(jar);
  httplib::Client client("127.0.0.1", app->port());
  client.set_keep_alive(true);
  httplib::Headers token = {{"X-Token", app->token}};
  auto opened = client.Post("/api/open?name=mm.jar", token, *jar, "application/octet-stream");
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->status, 200) << opened->body.substr(0, 300);
  auto catalog = nlohmann::json::parse(opened->body);
  EXPECT_EQ(catalog["modId"], "mm");
  EXPECT_EQ(catalog["sizeBytes"], jar->size());
  auto ping = client.Get("/api/ping", token);
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->status, 200) << ping->body;
}

// A body that ends before its stated length, or a chunked one cut off, is
// refused rather than handled as though it were whole.
TEST_F(FrameGuard, ABodyCutShortIsRefused) {
  const std::string json = R"({"seenWelcome": true})";
  struct Case {
    const char* name;
    std::string request;
  };
  const std::string head = "POST /api/config HTTP/1.1\r\n" + hostLine() + "X-Token: " + app->token +
                           "\r\nContent-Type: application/json\r\n";
  std::string big = json;
  big.append(100000, ' ');
  const Case cases[] = {
      {"stated length, first part only", head + "Content-Length: 1000\r\n\r\n" + json},
      {"stated length, past the first part", head + "Content-Length: 200000\r\n\r\n" + big},
      {"stated length, read from the socket", "POST /api/open?name=a.jar HTTP/1.1\r\n" + hostLine() +
                                                  "X-Token: " + app->token + "\r\nContent-Length: 4000000\r\n\r\n" +
                                                  std::string(1500000, 'z')},
      {"chunked, no last chunk",
       head + "Transfer-Encoding: chunked\r\n\r\n" + fmt::format("{:x}\r\n", json.size()) + json + "\r\n"},
  };
  // Each sender then goes quiet (one that hangs up is not answered at all);
  // all wait out the idle time-out together.
  std::vector<int> fds;
  for (const Case& c : cases) {
    int fd = connectRaw(60);
    ASSERT_GE(fd, 0) << c.name;
    sendAll(fd, c.request);
    fds.push_back(fd);
  }
  for (std::size_t i = 0; i < fds.size(); ++i) {
    std::string reply;
    char buf[4096];
    ssize_t n;
    while ((n = recv(fds[i], buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<std::size_t>(n));
    close(fds[i]);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 400")) << cases[i].name << ": " << reply;
    EXPECT_NE(reply.find("ended before its stated length"), std::string::npos) << cases[i].name << ": " << reply;
  }
  httplib::Client client("127.0.0.1", app->port());
  auto info = client.Get("/api/info", {{"X-Token", app->token}});
  ASSERT_TRUE(info);
  EXPECT_NE(nlohmann::json::parse(info->body)["config"].value("seenWelcome", false), true);
}

// A line of /proc/self/status in KiB (VmHWM: the peak resident size since
// the last resetPeakMemory; VmRSS: the resident size now).
std::int64_t statusKiB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field + ":")) return std::stoll(line.substr(field.size() + 1));
  return -1;
}

bool resetPeakMemory() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

// A huge body the engine will not take is never read: the refusal comes at
// once, the connection is closed, the sender finds out long before it has
// sent the body, and the engine's memory does not grow with the body.
TEST_F(FrameGuard, AHugeRefusedBodyIsNeitherReadNorKept) {
  constexpr std::size_t kBody = std::size_t{200} << 20;
  const std::string t = app->token;
  struct Case {
    const char* name;
    std::string head;
    bool chunked;
    const char* status;
  };
  const Case cases[] = {
      {"no token",
       "POST /api/open?name=a.jar HTTP/1.1\r\n" + hostLine() + "Content-Length: " + std::to_string(kBody) + "\r\n\r\n",
       false, "HTTP/1.1 403"},
      {"over the route's limit",
       "POST /api/config HTTP/1.1\r\n" + hostLine() + "X-Token: " + t + "\r\nContent-Length: " + std::to_string(kBody) +
           "\r\n\r\n",
       false, "HTTP/1.1 413"},
      {"over the route's limit, chunked",
       "POST /api/config HTTP/1.1\r\n" + hostLine() + "X-Token: " + t + "\r\nTransfer-Encoding: chunked\r\n\r\n", true,
       "HTTP/1.1 413"},
  };
  const std::string block(1 << 20, ' ');
  const std::string chunk = fmt::format("{:x}\r\n", block.size()) + block + "\r\n";
  for (const Case& c : cases) {
    ASSERT_TRUE(resetPeakMemory());
    const std::int64_t before = statusKiB("VmHWM");
    ASSERT_GT(before, 0);
    int fd = connectRaw(30);
    ASSERT_GE(fd, 0) << c.name;
    // A sender blocked by an engine that neither reads nor closes fails the
    // test instead of hanging it.
    timeval tv{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    std::atomic<std::size_t> sent{0};
    pelterra::Thread sender([&] {
      if (send(fd, c.head.data(), c.head.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(c.head.size())) return;
      const std::string& piece = c.chunked ? chunk : block;
      while (sent < kBody) {
        ssize_t n = send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
      }
    });
    bool closed = false;
    const std::string reply = readToEnd(fd, closed);
    sender.join();
    close(fd);
    const std::int64_t grew = statusKiB("VmHWM") - before;
    EXPECT_TRUE(reply.starts_with(c.status)) << c.name << ": " << reply.substr(0, 200);
    EXPECT_TRUE(closed) << c.name;
    EXPECT_LT(sent.load(), kBody / 4) << c.name << ": the engine went on reading the body";
    EXPECT_LT(grew, 16 << 10) << c.name << ": the peak resident size grew by " << grew << " KiB";
  }
}

// Every refusal ends its connection, so nothing the client sends after it
// (the rest of a body) is taken for a request.
TEST_F(FrameGuard, RefusalsEndTheConnection) {
  ServerLimits limits;
  limits.idleTime = std::chrono::minutes(5);  // a kept connection would not end by itself
  restartWith(limits);
  struct Case {
    const char* name;
    std::string request;
    const char* status;
  };
  const std::string t = app->token;
  const Case cases[] = {
      {"no token", "GET /api/ping HTTP/1.1\r\n" + hostLine() + "\r\n", "HTTP/1.1 403"},
      {"another host", "GET /index.html HTTP/1.1\r\nHost: rebound.example:" + std::to_string(app->port()) + "\r\n\r\n",
       "HTTP/1.1 403"},
      {"no such file", "GET /nothing.js HTTP/1.1\r\n" + hostLine() + "\r\n", "HTTP/1.1 404"},
      {"no such route",
       "POST /api/nothing HTTP/1.1\r\n" + hostLine() + "X-Token: " + t + "\r\nContent-Length: 2\r\n\r\n{}",
       "HTTP/1.1 404"},
      {"over the limit",
       "POST /api/ping HTTP/1.1\r\n" + hostLine() + "X-Token: " + t + "\r\nContent-Length: 100000000\r\n\r\n",
       "HTTP/1.1 413"},
  };
  for (const Case& c : cases) {
    int fd = connectRaw(20);
    ASSERT_GE(fd, 0) << c.name;
    sendAll(fd, c.request);
    bool closed = false;
    const std::string reply = readToEnd(fd, closed);
    close(fd);
    EXPECT_TRUE(reply.starts_with(c.status)) << c.name << ": " << reply;
    EXPECT_TRUE(closed) << c.name << ": the connection was kept";
  }
}

// Only this engine's own names are served, page files and API alike: a page
// of another site whose name was made to resolve to 127.0.0.1 (DNS
// rebinding) reaches the engine with its own name in Host.
TEST_F(FrameGuard, OnlyThisEnginesHostIsServed) {
  const std::string port = std::to_string(app->port());
  const std::string other = std::to_string(app->port() == 65535 ? 65534 : app->port() + 1);
  struct Case {
    std::optional<std::string> host;  // nullopt: no Host field
    bool served;
  };
  const Case cases[] = {
      {"127.0.0.1:" + port, true},
      {"localhost:" + port, true},
      {"LocalHost:" + port, true},
      {"rebound.example:" + port, false},
      {"127.0.0.1", false},
      {"localhost", false},
      {"127.0.0.1:" + other, false},
      {"localhost.rebound.example:" + port, false},
      {"127.0.0.2:" + port, false},
      {"[::1]:" + port, false},
      {"127.0.0.1:" + port + "0", false},
      {"", false},
      {std::nullopt, false},
  };
  for (const std::string& path : {std::string("/index.html"), "/api/ping?t=" + app->token}) {
    for (const Case& c : cases) {
      const std::string name = path + " with " + c.host.value_or("no Host");
      int fd = connectRaw(20);
      ASSERT_GE(fd, 0) << name;
      sendAll(fd, "GET " + path + " HTTP/1.1\r\n" + (c.host ? "Host: " + *c.host + "\r\n" : "") + "\r\n");
      const std::string reply = readHead(fd);
      close(fd);
      EXPECT_TRUE(reply.starts_with(c.served ? "HTTP/1.1 200" : "HTTP/1.1 403")) << name << ": " << reply;
    }
  }
}

// A client that sends its head a byte at a time, each byte well inside any
// pause allowed, is cut off once the head as a whole is late.
TEST_F(FrameGuard, AHeadDrippedByteByByteIsCutAtItsDeadline) {
  ServerLimits limits;
  limits.headerTime = std::chrono::seconds(1);
  restartWith(limits);
  int fd = connectRaw();
  ASSERT_GE(fd, 0);
  timeval tv{0, 200000};  // each recv below waits 200 ms for the engine
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sendAll(fd, "GET /api/ping HTTP/1.1\r\n" + hostLine() + "X-Padding: ");
  bool cut = false;
  // 300 bytes at one per 200 ms: a minute, far past the deadline.
  for (int i = 0; i < 300 && !cut; ++i) {
    if (send(fd, "a", 1, MSG_NOSIGNAL) != 1) {
      cut = true;
      break;
    }
    char buf[256];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    cut = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }
  close(fd);
  EXPECT_TRUE(cut) << "a head that never ends kept its connection";
}

// With every connection slot held by an idle kept-alive client, a new
// request is still answered: an idle connection makes room for it.
TEST_F(FrameGuard, IdleKeptAliveConnectionsMakeRoomForANewRequest) {
  ServerLimits limits;
  limits.idleTime = std::chrono::minutes(5);  // no slot frees itself meanwhile
  restartWith(limits);
  const std::string ping = "GET /api/ping HTTP/1.1\r\n" + hostLine() + "X-Token: " + app->token + "\r\n\r\n";
  std::vector<int> idle;
  for (std::size_t i = 0; i < limits.maxConnections; ++i) {
    int fd = connectRaw(30);
    ASSERT_GE(fd, 0);
    idle.push_back(fd);
    sendAll(fd, ping);
    ASSERT_TRUE(readHead(fd).starts_with("HTTP/1.1 200")) << i;
  }
  int fd = connectRaw(10);
  ASSERT_GE(fd, 0);
  sendAll(fd, ping);
  const std::string reply = readHead(fd);
  close(fd);
  for (int f : idle) close(f);
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200")) << "no answer while idle clients held every slot: " << reply;
}

// A thousand clients at once, each keeping its connection open after its
// answer (more than there are connection slots): every one is answered,
// because idle kept-alive connections make room, and none meets a reset.
TEST_F(FrameGuard, AThousandKeptAliveClientsAreAllServed) {
  ServerLimits limits;
  limits.idleTime = std::chrono::minutes(5);  // no slot frees itself meanwhile
  restartWith(limits);
  constexpr int kClients = 1000, kThreads = 20;
  std::vector<int> fds;
  for (int i = 0; i < kClients; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(app->port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);  // in progress
    fds.push_back(fd);
  }
  const std::string request = "GET /api/ping HTTP/1.1\r\n" + hostLine() + "X-Token: " + app->token + "\r\n\r\n";
  std::atomic<int> answered{0};
  std::mutex mu;
  std::vector<std::string> failures;
  std::vector<pelterra::Thread> threads;
  // One deadline for all, so that clients left waiting fail the test in a
  // minute rather than one after another.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int part = 0; part < kThreads; ++part) {
    threads.emplace_back([&, part] {
      for (int i = part; i < kClients; i += kThreads) {
        int fd = fds[i];
        int flags = 0;
        ioctl(fd, FIONBIO, &flags);  // blocking again
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        const long long wait = std::max<long long>(left.count(), 1000);
        timeval tv{static_cast<time_t>(wait / 1000000), static_cast<suseconds_t>(wait % 1000000)};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string reply;
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()))
          reply = readHead(fd);
        if (reply.starts_with("HTTP/1.1 200")) {
          ++answered;
          continue;  // the connection stays open, idle
        }
        const int error = errno;
        std::lock_guard lock(mu);
        failures.push_back(fmt::format("client {}: {}", i, reply.empty() ? std::strerror(error) : reply.substr(0, 40)));
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int fd : fds) close(fd);
  EXPECT_EQ(answered.load(), kClients);
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first " << failures.front();
}

// A client that waits for "100 Continue" before it sends its body gets it
// when the body will be read, and the refusal instead when it will not.
TEST_F(FrameGuard, ContinueComesOnlyForABodyThatWillBeRead) {
  const std::string body = R"({"seenWelcome": true})";
  const std::string head = "POST /api/config HTTP/1.1\r\n" + hostLine() +
                           "Expect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  {
    int fd = connectRaw(20);
    ASSERT_GE(fd, 0);
    sendAll(fd, head + "X-Token: " + app->token + "\r\n\r\n");
    const std::string interim = readHead(fd);
    EXPECT_TRUE(interim.starts_with("HTTP/1.1 100 Continue\r\n\r\n")) << interim;
    sendAll(fd, body);
    std::string reply = interim.substr(std::min(interim.size(), interim.find("\r\n\r\n") + 4));
    if (reply.find("\r\n\r\n") == std::string::npos) reply += readHead(fd);
    close(fd);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200")) << reply;
  }
  {
    int fd = connectRaw(20);
    ASSERT_GE(fd, 0);
    sendAll(fd, head + "\r\n");  // no token
    const std::string reply = readHead(fd);
    close(fd);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 403")) << reply;
  }
}

}  // namespace
