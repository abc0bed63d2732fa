/*
 * Exercises the HTTPS client at four levels: whole requests to local servers, httpsGet's redirect
 * and error rules over scripted exchanges, the HttpsTransfer object shared by a transport thread
 * and a waiting caller, and the parsing and resolving of addresses. The server tests draw on
 * certificates made once for the suite, with SSL_CERT_FILE set before the first client exists.
 * Throughout, a reply with an error status still counts as a result. Failures split into NoReply,
 * when no usable headers came, and BodyUnreadable, which keeps the status already received.
 */
#include "platform/https.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "support/test_servers.h"
#include "util/thread.h"

namespace pelterra::platform {
namespace {

using namespace std::chrono_literals;
using pelterra::testing::TempDir;
using pelterra::testing::TestCertificate;
using pelterra::testing::TestServer;
using Kind = HttpsError::Kind;

// The system's client against servers on 127.0.0.1. On Linux: two trusted
// certificates (named by SSL_CERT_FILE), one of them made out to another name
// than 127.0.0.1, and one that nothing trusts. On Windows the test servers
// speak plain HTTP only (no OpenSSL in that build), so the same cases run over
// http, and the refused certificate is served from outside the test program
// (PELTERRA_TEST_UNTRUSTED_TLS, set by ./dev test-windows).
class HttpsClientTest : public ::testing::Test {
 protected:
#ifdef _WIN32
  // A null certificate makes TestServer speak plain HTTP, so base() then starts with http and a
  // test that needs TLS has to check for that.
  static const TestCertificate* serving() { return nullptr; }
#else
  static const TestCertificate* serving() { return trusted_; }
  // Runs once, before the suite's first test. The tests share what it makes and must leave it
  // unchanged.
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    trusted_ = new TestCertificate(pelterra::testing::makeCertificate(dir_->path(), "trusted"));
    // This certificate goes into the trusted bundle below, so a refusal can only come from its
    // name, which does not cover 127.0.0.1.
    otherName_ =
        new TestCertificate(pelterra::testing::makeCertificate(dir_->path(), "other", "DNS:textures.example.invalid"));
    untrusted_ = new TestCertificate(pelterra::testing::makeCertificate(dir_->path(), "untrusted"));
    // The untrusted certificate is left out of the bundle on purpose. That keeps the two refusals
    // apart: one fails on trust, the other on the name.
    std::string bundle = pelterra::testing::writeBundle(dir_->path() / "bundle.pem", {*trusted_, *otherName_});
    // The variable belongs to the whole process and has to be set before a client looks up its
    // certificates. The last argument, 1, replaces a value inherited from outside.
    setenv("SSL_CERT_FILE", bundle.c_str(), 1);
  }
  // The folder goes last because the certificates were made in it.
  static void TearDownTestSuite() {
    delete trusted_;
    delete otherName_;
    delete untrusted_;
    delete dir_;
  }

  // GoogleTest builds a new fixture object for each test, so only static members can carry the
  // certificates from one test to the next. They are null until SetUpTestSuite has run.
  static inline TempDir* dir_ = nullptr;
  static inline TestCertificate* trusted_ = nullptr;
  static inline TestCertificate* otherName_ = nullptr;
  static inline TestCertificate* untrusted_ = nullptr;
#endif
};

// A 404 or an empty 204 is a successful result here, so callers have to look at the status
// themselves; an error means that no complete reply was obtained.
TEST_F(HttpsClientTest, ReturnsStatusAndBodyWhateverTheStatus) {
  TestServer server(serving());
  server.reply("/ok", 200, "hello", "text/plain");
  server.reply("/missing", 404, "not here", "text/plain");
  server.reply("/empty", 204, "");
  auto client = newHttpsClient();
  struct Case {
    const char* path;
    int status;
    const char* body;
  } cases[] = {{"/ok", 200, "hello"}, {"/missing", 404, "not here"}, {"/empty", 204, ""}};
  for (const Case& c : cases) {
    HttpsResult r = client->get(server.base() + c.path);
    ASSERT_TRUE(r) << c.path << ": " << r.error().text;
    EXPECT_EQ(r->status, c.status) << c.path;
    EXPECT_EQ(r->body, c.body) << c.path;
  }
}

TEST_F(HttpsClientTest, KeepsBinaryBodiesWhole) {
  TestServer server(serving());
  std::string bytes;
  // 7 and 256 share no factor, so i * 7 % 256 runs through all 256 byte values (0, 7, 14 and so
  // on) before it repeats. Zero bytes, line ends and bytes above 127 all occur, which a text
  // conversion or a C string would damage. The length, 70000, is past 65536, so a 16-bit count
  // would lose the tail.
  for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
  server.reply("/bin", 200, bytes, "image/png");
  HttpsResult r = newHttpsClient()->get(server.base() + "/bin");
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->body, bytes);
}

#ifndef _WIN32
TEST_F(HttpsClientTest, RefusesACertificateThatIsNotTrusted) {
  TestServer server(untrusted_);
  server.reply("/ok", 200, "hello", "text/plain");
  HttpsResult r = newHttpsClient()->get(server.base() + "/ok");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Kind::NoReply);
  EXPECT_NE(r.error().text.find("not trusted"), std::string::npos) << r.error().text;
  // The server saw no request: the handshake failed before the path was sent, so nothing leaked to
  // a host that could not prove itself.
  EXPECT_TRUE(server.targets().empty());
}

TEST_F(HttpsClientTest, RefusesACertificateMadeOutToAnotherName) {
  TestServer server(otherName_);
  server.reply("/ok", 200, "hello", "text/plain");
  HttpsResult r = newHttpsClient()->get(server.base() + "/ok");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Kind::NoReply);
  // The wording differs from the untrusted case, so a user can tell a wrong name from an unknown
  // issuer.
  EXPECT_NE(r.error().text.find("not made out to that name"), std::string::npos) << r.error().text;
  EXPECT_TRUE(server.targets().empty());
}

#else
TEST_F(HttpsClientTest, RefusesACertificateThatIsNotTrusted) {
  // A self-signed certificate, served by a TLS server outside Wine.
  const char* address = std::getenv("PELTERRA_TEST_UNTRUSTED_TLS");
  // Without an address there is nothing to connect to, so the test is skipped, not failed. An
  // empty value counts as unset.
  if (!address || !*address) GTEST_SKIP() << "PELTERRA_TEST_UNTRUSTED_TLS names no TLS server";
  HttpsResult r = newHttpsClient({.timeLimit = 10s})->get(std::string("https://") + address + "/");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Kind::NoReply);
  // Wine's WinHTTP refuses the certificate but reports a failed secure
  // channel rather than an untrusted certificate.
  EXPECT_TRUE(r.error().text.find("not trusted") != std::string::npos ||
              r.error().text.find("secure connection") != std::string::npos)
      << r.error().text;
}
#endif

TEST_F(HttpsClientTest, NoReplyWhenNothingListens) {
  HttpsResult r = newHttpsClient()->get("https://127.0.0.1:" + std::to_string(pelterra::testing::unusedPort()) + "/");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Kind::NoReply);
  // Status 0 means that no headers were received, which tells this apart from a failure inside a
  // body.
  EXPECT_EQ(r.error().status, 0);
}

TEST_F(HttpsClientTest, TheLimitEndsAServerThatNeverAnswers) {
  pelterra::testing::SilentListener silent;
  auto start = std::chrono::steady_clock::now();
  HttpsResult r = newHttpsClient({.timeLimit = 300ms})->get("https://127.0.0.1:" + std::to_string(silent.port()) + "/");
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Kind::NoReply);
  // The bound is far above the 300 ms limit, so a slow machine still passes, while a client that
  // ignored its limit would be caught.
  EXPECT_LT(took, 5s);
}

TEST_F(HttpsClientTest, TheLimitCoversTheWholeRequestNotEachRead) {
  // Every 50 ms another byte of the headers arrives, so no single read waits
  // long; only the 400 ms limit over the whole request can end it.
  pelterra::testing::TricklingServer slow(50ms);
  auto start = std::chrono::steady_clock::now();
  HttpsResult r = newHttpsClient({.timeLimit = 400ms})->get("http://127.0.0.1:" + std::to_string(slow.port()) + "/");
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Kind::NoReply);
  // The text shows that the time limit ended the request, not a broken connection or a malformed
  // header.
  EXPECT_NE(r.error().text.find("did not answer within 400 milliseconds"), std::string::npos) << r.error().text;
  EXPECT_LT(took, 5s);
}

TEST_F(HttpsClientTest, ABodyThatStallsIsUnreadableWithTheStatusKept) {
  TestServer server(serving());
  server.on("/stall", [&server](const httplib::Request&, httplib::Response& res) {
    res.status = 200;
    // The reply promises 1000 bytes. httplib first calls the provider with offset 0, which sends
    // ten, and then with offset 10, which sends nothing more. That second call sleeps in 10 ms
    // steps until the server is stopping or the client has hung up; without both checks the
    // handler could keep a server thread from ending.
    res.set_content_provider(1000, "image/png", [&server](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset == 0) return sink.write("0123456789", 10);
      while (!server.stopping && sink.is_writable()) std::this_thread::sleep_for(10ms);
      return false;
    });
  });
  HttpsResult r = newHttpsClient({.timeLimit = 400ms})->get(server.base() + "/stall");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Kind::BodyUnreadable);
  // The headers came before the stall, so the error keeps their status, unlike the NoReply cases
  // above.
  EXPECT_EQ(r.error().status, 200);
  EXPECT_NE(r.error().text.find("took longer than 400 milliseconds"), std::string::npos) << r.error().text;
}

TEST_F(HttpsClientTest, ABodyCutShortIsUnreadable) {
  TestServer server(serving());
  server.on("/short", [](const httplib::Request&, httplib::Response& res) {
    res.status = 200;
    // The same promise of 1000 bytes, but the first call sends ten and ends the transfer at once.
    // The client must notice the 990 missing bytes from the announced length instead of returning
    // the ten as a whole body.
    res.set_content_provider(1000, "image/png", [](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset == 0) sink.write("0123456789", 10);
      return false;  // the server drops the connection
    });
  });
  HttpsResult r = newHttpsClient()->get(server.base() + "/short");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Kind::BodyUnreadable);
  EXPECT_EQ(r.error().status, 200);
}

TEST_F(HttpsClientTest, RefusesBodiesOverTheSizeLimit) {
  TestServer server(serving());
  server.reply("/big", 200, std::string(5000, 'x'), "text/plain");
  server.reply("/fits", 200, std::string(4096, 'x'), "text/plain");
  // The limit is inclusive: 4096 bytes pass and 5000 do not. A refused body is an error, not a
  // shortened success.
  auto client = newHttpsClient({.maxBodyBytes = 4096});
  HttpsResult big = client->get(server.base() + "/big");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().kind, Kind::BodyUnreadable);
  // The same client is used again, so giving up on one body must not spoil the next request.
  HttpsResult fits = client->get(server.base() + "/fits");
  ASSERT_TRUE(fits) << fits.error().text;
  EXPECT_EQ(fits->body.size(), 4096u);
}

TEST_F(HttpsClientTest, FollowsRedirectsButNeverToPlainHttp) {
  TestServer server(serving());
  // Made without a certificate, so this server speaks plain HTTP on each system.
  TestServer plain;
  plain.reply("/target", 200, "plain", "text/plain");
  // The Location "final" has no leading slash, so it is resolved against /relative and leads to
  // /final, which answers "root". Had it been resolved under /dir, the body would be "arrived".
  server.on("/relative", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("final", 302); });
  server.on("/absolute", [&server](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(server.base() + "/dir/final", 301);
  });
  server.reply("/dir/final", 200, "arrived", "text/plain");
  server.reply("/final", 200, "root", "text/plain");
  server.on("/downgrade", [&plain](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(plain.base() + "/target", 302);
  });
  server.on("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 302); });
  auto client = newHttpsClient();

  HttpsResult r = client->get(server.base() + "/relative");
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->body, "root");
  r = client->get(server.base() + "/absolute");
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->body, "arrived");
  // Where the test servers speak only HTTP, the step to the plain server is no downgrade and would
  // be followed, so this part needs an https base.
  if (server.base().starts_with("https:")) {
    r = client->get(server.base() + "/downgrade");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Kind::NoReply);
    // The refusal comes before the next fetch, so the plain server is never contacted.
    EXPECT_TRUE(plain.targets().empty());
  }
  r = client->get(server.base() + "/loop");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "stopped after 10 redirects");
}

// get()'s rules over a scripted single GET: what every system's client shares.
struct ScriptedFetch {
  using End = HttpsExchange::End;
  // Answers by address; anything else is a 404.
  std::map<std::string, HttpsExchange> answers;
  // The three lists gain one entry for each fetch, in the same order. The tests clear only asked
  // between runs, so deadlines and limits go on growing from the first run.
  std::vector<std::string> asked;
  std::vector<std::chrono::steady_clock::time_point> deadlines;
  std::vector<std::size_t> limits;

  // The returned function captures this, so the ScriptedFetch has to outlive it and must not be
  // moved meanwhile. The lookup key is put together from the parsed address, so the scripted
  // addresses have to be in that normal form. An address with no script still ends as Complete
  // with 404, so a wrong hop gives a successful result; check the body or asked to catch it.
  HttpsFetchOnce fetch() {
    return [this](const HttpsAddress& a, std::chrono::steady_clock::time_point deadline, std::size_t maxBody) {
      std::string address = a.scheme + "://" + a.authority + a.target;
      asked.push_back(address);
      deadlines.push_back(deadline);
      limits.push_back(maxBody);
      auto it = answers.find(address);
      return it != answers.end() ? it->second : HttpsExchange{.end = End::Complete, .status = 404};
    };
  }
  // The body stays empty, and a second call for the same address replaces the first answer.
  void redirect(const std::string& from, const std::string& to, int status = 302) {
    answers[from] = {.end = End::Complete, .status = status, .location = to};
  }
};

TEST(HttpsGet, FollowsRedirectsUnderOneDeadlineAndNeverToPlainHttp) {
  ScriptedFetch s;
  // Between them the entries cover 301, 302, 307 and 308, with both relative and absolute
  // Locations.
  s.redirect("https://a.test/start", "/next", 301);
  s.redirect("https://a.test/next", "https://b.test/end", 308);
  s.answers["https://b.test/end"] = {.end = ScriptedFetch::End::Complete, .status = 200, .body = "arrived"};
  // Going up from http to https is allowed; only the way down is refused.
  s.redirect("http://a.test/up", "https://a.test/next", 307);
  s.redirect("https://a.test/down", "http://b.test/end");
  s.answers["https://a.test/moved-nowhere"] = {.end = ScriptedFetch::End::Complete, .status = 302, .body = "stay"};

  HttpsResult r = httpsGet("https://a.test/start", {.maxBodyBytes = 99}, s.fetch());
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->body, "arrived");
  EXPECT_EQ(s.asked, (std::vector<std::string>{"https://a.test/start", "https://a.test/next", "https://b.test/end"}));
  // The deadline is fixed once at the start and handed on unchanged, so a chain of redirects
  // cannot stretch the time limit.
  EXPECT_EQ(s.deadlines.front(), s.deadlines.back());
  EXPECT_EQ(s.limits.front(), 99u);

  s.asked.clear();
  r = httpsGet("http://a.test/up", {}, s.fetch());
  ASSERT_TRUE(r) << r.error().text;
  // Three fetches: /up over http, then /next, then b.test/end.
  EXPECT_EQ(s.asked.size(), 3u);

  s.asked.clear();
  r = httpsGet("https://a.test/down", {}, s.fetch());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpsError::Kind::NoReply);
  EXPECT_EQ(r.error().text, "a.test redirected to an unencrypted address");
  // Only the redirecting address was asked, so the unencrypted one was turned down before a fetch.
  EXPECT_EQ(s.asked, std::vector<std::string>{"https://a.test/down"});

  // A redirect status without a Location is the reply itself.
  r = httpsGet("https://a.test/moved-nowhere", {}, s.fetch());
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(r->body, "stay");
}

TEST(HttpsGet, StopsAfterTenRedirects) {
  for (int hops : {10, 11}) {
    ScriptedFetch s;
    // Address i redirects to i + 1 and the last one answers 200. With hops at 10, addresses 0 to
    // 10 are fetched, eleven in all, and the tenth redirect arrives. With hops at 11, the eleventh
    // fetch returns one redirect too many, and address 11 is never asked.
    for (int i = 0; i < hops; ++i) s.redirect("https://a.test/" + std::to_string(i), "/" + std::to_string(i + 1));
    s.answers["https://a.test/" + std::to_string(hops)] = {.end = ScriptedFetch::End::Complete, .status = 200};
    HttpsResult r = httpsGet("https://a.test/0", {}, s.fetch());
    if (hops == 10) {
      EXPECT_TRUE(r) << r.error().text;
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text, "stopped after 10 redirects");
      EXPECT_EQ(s.asked.size(), 11u);
    }
  }
}

TEST(HttpsGet, WordsEachWayAGetCanEnd) {
  using End = HttpsExchange::End;
  using Kind = HttpsError::Kind;
  // Each row gives what the single GET reported and the error get() must make of it. Ends before
  // the headers become NoReply with status 0; ends after them become BodyUnreadable with the
  // status kept. A failure text from the transport is passed on word for word. The last row
  // reports Complete with 65 bytes against a limit of 64, so httpsGet has to check the size itself
  // and not rely on the transport.
  struct Case {
    HttpsExchange exchange;
    Kind kind;
    int status;
    const char* text;
  } cases[] = {
      {{.end = End::NoHeaders}, Kind::NoReply, 0, "a.test:8443 did not answer within 300 milliseconds"},
      {{.end = End::SlowBody, .status = 200},
       Kind::BodyUnreadable,
       200,
       "reading the reply from a.test:8443 took longer than 300 milliseconds"},
      {{.end = End::TooLarge, .status = 200},
       Kind::BodyUnreadable,
       200,
       "the reply from a.test:8443 is larger than 64 bytes"},
      {{.end = End::Failed, .failure = "cannot connect to a.test:8443"},
       Kind::NoReply,
       0,
       "cannot connect to a.test:8443"},
      {{.end = End::BodyFailed, .status = 206, .failure = "the connection broke"},
       Kind::BodyUnreadable,
       206,
       "the connection broke"},
      {{.end = End::Complete, .status = 200, .body = std::string(65, 'x')},
       Kind::BodyUnreadable,
       200,
       "the reply from a.test:8443 is larger than 64 bytes"},
  };
  for (const Case& c : cases) {
    // The scripted fetch returns at once, so the 300 milliseconds in the texts come from the
    // options, not from measured time. The port is named because the address gives one.
    HttpsResult r = httpsGet("https://a.test:8443/x", {.timeLimit = std::chrono::milliseconds(300), .maxBodyBytes = 64},
                             [&](const HttpsAddress&, auto, std::size_t) { return c.exchange; });
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind, c.kind) << c.text;
    EXPECT_EQ(r.error().status, c.status) << c.text;
    EXPECT_EQ(r.error().text, c.text);
  }
  // Whole seconds are worded as seconds, while 300 ms above stays in milliseconds. With no port in
  // the address, the text shows only the host.
  EXPECT_EQ(httpsGet("https://a.test/x", {.timeLimit = std::chrono::seconds(2)},
                     [](const HttpsAddress&, auto, std::size_t) { return HttpsExchange{.end = End::NoHeaders}; })
                .error()
                .text,
            "a.test did not answer within 2 seconds");
  // A scheme other than http or https is refused before a fetch, so this function must not run. It
  // uses ADD_FAILURE because the fatal ASSERT macros return void and would not compile in a lambda
  // that returns a value.
  HttpsResult bad = httpsGet("ftp://a.test/x", {}, [](const HttpsAddress&, auto, std::size_t) -> HttpsExchange {
    ADD_FAILURE() << "fetched a bad address";
    return {};
  });
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, HttpsError::Kind::NoReply);
}

// The state each system's single GET shares between its transport thread and
// the caller: how the transport's reports and the deadline end an exchange.
TEST(HttpsTransfer, EndsAsTheTransportReportsOrAtTheDeadline) {
  using End = HttpsExchange::End;
  using Clock = std::chrono::steady_clock;
  struct Case {
    const char* name;
    // The reports have an order: headers, then body pieces, then finish. A case that leaves out
    // finish stays open until the deadline ends it. A true return from a report means carry on,
    // false means stop.
    std::function<void(HttpsTransfer&)> transport;  // run on a thread of its own
    End end;
    int status;
    const char* body;
    const char* failure;
  } cases[] = {
      {"complete",
       [](HttpsTransfer& t) {
         EXPECT_TRUE(t.receivedHeaders(301, "/there"));
         EXPECT_TRUE(t.receivedBody("ab", 2));
         EXPECT_TRUE(t.receivedBody("cd", 2));
         t.finish();
       },
       End::Complete, 301, "abcd", ""},
      {"body exactly at the limit",
       [](HttpsTransfer& t) {
         t.receivedHeaders(200, "");
         // Eight bytes against a limit of eight are still accepted, so the limit is inclusive.
         EXPECT_TRUE(t.receivedBody("12345678", 8));
         t.finish();
       },
       End::Complete, 200, "12345678", ""},
      {"body past the limit",
       [](HttpsTransfer& t) {
         t.receivedHeaders(200, "");
         EXPECT_TRUE(t.receivedBody("12345", 5));
         // 5 + 4 is 9, past the limit of 8, so this piece is refused and the five bytes already
         // held are dropped from the result.
         EXPECT_FALSE(t.receivedBody("6789", 4));
         // TooLarge was settled by the size check, so this later failure must neither change the
         // end nor fill in the failure text.
         t.finish("stopped by the size check");  // what a transport reports of the transfer it stopped
       },
       End::TooLarge, 200, "", ""},
      {"failed before the headers", [](HttpsTransfer& t) { t.finish("cannot connect"); }, End::Failed, 0, "",
       "cannot connect"},
      {"failed in the body",
       [](HttpsTransfer& t) {
         t.receivedHeaders(206, "");
         // These two bytes do not appear in the result: a body that failed part way comes back
         // empty.
         t.receivedBody("ab", 2);
         t.finish("the connection broke");
       },
       End::BodyFailed, 206, "", "the connection broke"},
      {"no headers by the deadline", [](HttpsTransfer&) {}, End::NoHeaders, 0, "", ""},
      {"body not done by the deadline", [](HttpsTransfer& t) { t.receivedHeaders(200, ""); }, End::SlowBody, 200, "",
       ""},
  };
  for (const Case& c : cases) {
    // Shared ownership keeps the transfer alive for whichever side lets go last, the transport
    // thread or the waiting caller. The 8 is the body limit in bytes.
    auto t = std::make_shared<HttpsTransfer>(8);
    pelterra::Thread transport([t, run = c.transport] { run(*t); });
    // The finished cases end long before this; the others only through it.
    const bool waitsOut = c.end == End::NoHeaders || c.end == End::SlowBody;
    // Joining first makes sure the headers are in before the 50 ms start to run. Otherwise a slow
    // thread start could turn the expected SlowBody into NoHeaders.
    if (waitsOut) transport.join();
    int abandons = 0;
    // A finished transfer has to return long before its 60 seconds are up. The callback is
    // counted: once when the deadline ends the wait, not at all when the transport finished by
    // itself.
    HttpsExchange x = t->await(Clock::now() + (waitsOut ? 50ms : 60s), [&] { ++abandons; });
    // The thread has to be done before the transfer is checked further; joinable() avoids a second
    // join in the cases joined above.
    if (transport.joinable()) transport.join();
    EXPECT_EQ(x.end, c.end) << c.name;
    EXPECT_EQ(x.status, c.status) << c.name;
    EXPECT_EQ(x.body, c.body) << c.name;
    EXPECT_EQ(x.failure, c.failure) << c.name;
    EXPECT_EQ(abandons, waitsOut ? 1 : 0) << c.name;
    if (c.end == End::Complete && c.status == 301) {
      EXPECT_EQ(x.location, "/there");
    }
    // Once abandoned, the transport is told to stop.
    if (waitsOut) {
      // Reports that arrive after the deadline get false, which is how a transport still at work
      // learns that nobody is waiting.
      EXPECT_FALSE(t->receivedHeaders(200, "")) << c.name;
      EXPECT_FALSE(t->receivedBody("x", 1)) << c.name;
    }
  }
}

TEST(HttpsAddress, ParsesAbsoluteAddresses) {
  // The rows show what is normalised: the scheme becomes lower case, a missing port becomes 443 or
  // 80, a missing path becomes "/", and the fragment is dropped because it is not sent to a
  // server. In the target, space, quotes, control characters and non-ASCII bytes are escaped, so é
  // becomes %C3%A9, and a CR LF cannot split the request line. An escape already there, %41, is
  // not escaped again.
  struct Case {
    const char* address;
    const char* scheme;
    const char* host;
    int port;
    // The authority keeps the brackets of an IPv6 address and an explicit port, as in [::1]:9000,
    // while host is the bare ::1.
    const char* authority;
    const char* target;
  } cases[] = {
      {"https://api.mojang.com/users/profiles/minecraft/Steve", "https", "api.mojang.com", 443, "api.mojang.com",
       "/users/profiles/minecraft/Steve"},
      {"HTTP://textures.minecraft.net/texture/ab12", "http", "textures.minecraft.net", 80, "textures.minecraft.net",
       "/texture/ab12"},
      {"https://127.0.0.1:8443", "https", "127.0.0.1", 8443, "127.0.0.1:8443", "/"},
      {"https://[::1]:9000/a?b=c#frag", "https", "::1", 9000, "[::1]:9000", "/a?b=c"},
      {"https://host?q=1", "https", "host", 443, "host", "/?q=1"},
      {"https://host/a b\r\n\"x\"/%41", "https", "host", 443, "host", "/a%20b%0D%0A%22x%22/%41"},
      {"https://host/\xc3\xa9", "https", "host", 443, "host", "/%C3%A9"},
  };
  for (const Case& c : cases) {
    Result<HttpsAddress> a = parseHttpsAddress(c.address);
    ASSERT_TRUE(a) << c.address << ": " << a.error().text;
    EXPECT_EQ(a->scheme, c.scheme) << c.address;
    EXPECT_EQ(a->host, c.host) << c.address;
    EXPECT_EQ(a->port, c.port) << c.address;
    EXPECT_EQ(a->authority, c.authority) << c.address;
    EXPECT_EQ(a->target, c.target) << c.address;
  }
}

TEST(HttpsAddress, RefusesWhatIsNotAnHttpAddress) {
  // Ports must lie within 1 to 65535 and be all digits, so 0, 65536 and 12a fail. An IPv6 host
  // needs both brackets, since its colons could otherwise be read as a port. User names are
  // refused, and so is a space in the host, although a space in the path is escaped.
  for (const char* bad :
       {"", "textures.minecraft.net/x", "ftp://host/x", "https:///x", "https://user@host/x", "https://host:0/",
        "https://host:65536/", "https://host:12a/", "https://[::1/x", "https://::1/x", "https://ho st/x"}) {
    EXPECT_FALSE(parseHttpsAddress(bad)) << bad;
  }
}

TEST(HttpsAddress, ResolvesRedirectReferences) {
  Result<HttpsAddress> base = parseHttpsAddress("https://example.org:8443/a/b?x=1");
  ASSERT_TRUE(base);
  // Whatever the reference leaves out is taken from the base. "//cdn.org/z" takes only the scheme,
  // not port 8443; "sibling" replaces the last segment, b; "?y=2" keeps the path but changes the
  // query; and an empty reference gives the base back whole.
  struct Case {
    const char* reference;
    const char* resolved;
  } cases[] = {
      {"https://other.org/z", "https://other.org/z"}, {"//cdn.org/z", "https://cdn.org/z"},
      {"/root", "https://example.org:8443/root"},     {"sibling", "https://example.org:8443/a/sibling"},
      {"?y=2", "https://example.org:8443/a/b?y=2"},   {"", "https://example.org:8443/a/b?x=1"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolveHttpsReference(*base, c.reference), c.resolved) << c.reference;
}

}  // namespace
}  // namespace pelterra::platform
