// The HTTP frame through a real listener and a real client.
#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <mutex>
#include <thread>

#include "engine/app.h"
#include "test_util.h"

using namespace pelterra;
using nlohmann::json;

namespace {

class Frame : public testing::Test {
 protected:
  // The port is read only after start() has succeeded. If start() fails, the ASSERT leaves SetUp
  // early, the test body is skipped and TearDown still runs with a null client.
  void SetUp() override {
    app = newApp(dir.str(), platform::fakeDesktop("", "", nullptr));
    Result<std::string> address = app->start();
    ASSERT_TRUE(address) << address.error().text;
    pageAddress = *address;
    client = std::make_unique<httplib::Client>("127.0.0.1", app->port());
  }
  // The client goes first so that it does not outlive the server it talks to; reset() on a null
  // pointer does nothing, which covers a failed SetUp.
  void TearDown() override {
    client.reset();
    app->stop();
  }
  httplib::Headers withToken() const { return {{"X-Token", app->token}}; }
  std::string configFile() const { return (dir.path() / "Pelterra" / "config.json").string(); }

  // Declared before app because members are destroyed in reverse order: the folder must outlive
  // the App that keeps its settings there.
  testutil::TempDir dir;
  std::unique_ptr<App> app;
  std::string pageAddress;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(Frame, PageAddressCarriesTheToken) {
  EXPECT_EQ(pageAddress, "http://127.0.0.1:" + std::to_string(app->port()) + "/index.html?t=" + app->token);
  ASSERT_EQ(app->token.size(), 32u);
  EXPECT_EQ(app->token.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// A browser started through the system gets an address with a launch code,
// never the token (its command line is public); the page trades the code for
// the token once, and a code spent, or never made, gets nothing.
TEST_F(Frame, LaunchCodesTradeForTheTokenOnce) {
  // Both codes are made before either is spent, so the cases below can show that spending one
  // leaves the other valid.
  const std::string first = app->launchAddress(), second = app->launchAddress();
  const std::string prefix = "http://127.0.0.1:" + std::to_string(app->port()) + "/index.html?launch=";
  ASSERT_TRUE(first.starts_with(prefix)) << first;
  EXPECT_EQ(first.find(app->token), std::string::npos);
  const std::string code = first.substr(prefix.size()), other = second.substr(prefix.size());
  EXPECT_EQ(code.size(), 32u);
  EXPECT_NE(code, other);

  struct Case {
    std::string code;
    int status;
  };
  // The order of the rows matters, as they all run against the same App. The three bad codes come
  // first, showing that failed tries do not use up a good one; then each real code gives 200 once
  // and 403 the second time.
  for (const Case& c : {Case{std::string(32, '0'), 403}, Case{code.substr(0, 31), 403}, Case{"", 403}, Case{code, 200},
                        Case{code, 403}, Case{other, 200}, Case{other, 403}}) {
    auto res = client->Post("/api/launch?code=" + c.code, "", "text/plain");
    ASSERT_TRUE(res) << c.code;
    EXPECT_EQ(res->status, c.status) << c.code;
    // With exceptions turned off, a body that is not JSON gives a discarded value, so the checks
    // below fail with a message instead of the parse throwing.
    json body = json::parse(res->body, nullptr, false);
    if (c.status == 200) {
      EXPECT_EQ(body, (json{{"token", app->token}})) << c.code;
    } else {
      EXPECT_TRUE(body.contains("error")) << res->body;
      EXPECT_EQ(res->body.find(app->token), std::string::npos);
    }
  }
  // The code is no token: the API refuses it.
  auto withCode = client->Get("/api/ping?t=" + code);
  ASSERT_TRUE(withCode);
  EXPECT_EQ(withCode->status, 403);
}

TEST_F(Frame, TokenFromHeaderOrQueryElseForbidden) {
  struct Case {
    const char* name;
    std::string path;
    httplib::Headers headers;
    int status;
  };
  std::string t = app->token;
  std::string wrong(32, '0');
  // One valid source is enough: a wrong header does not spoil a right query. The wrong token has
  // the full 32 characters and the prefix case has 31 correct ones, so neither length nor a
  // partial match may be accepted.
  for (const Case& c :
       {Case{"header", "/api/ping", {{"X-Token", t}}, 200},
        Case{"headerNameAnyCase", "/api/ping", {{"x-token", t}}, 200}, Case{"query", "/api/ping?t=" + t, {}, 200},
        Case{"wrongHeaderRightQuery", "/api/ping?t=" + t, {{"X-Token", wrong}}, 200},
        Case{"neither", "/api/ping", {}, 403}, Case{"wrongBoth", "/api/ping?t=" + wrong, {{"X-Token", wrong}}, 403},
        Case{"prefixOfToken", "/api/ping?t=" + t.substr(0, 31), {}, 403}}) {
    auto res = client->Get(c.path, c.headers);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name;
    if (c.status == 403) {
      // The refusal is plain text, unlike the JSON errors that API routes give once the token is
      // accepted.
      EXPECT_EQ(res->body, "forbidden\n") << c.name;
      EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=utf-8") << c.name;
    } else {
      EXPECT_EQ(res->body, "{\"ok\":true}\n") << c.name;
      EXPECT_EQ(res->get_header_value("Content-Type"), "application/json") << c.name;
    }
  }
}

TEST_F(Frame, ForbiddenLeavesLastPingAndEveryOtherRequestStampsIt) {
  // Cleared so that any later stamp shows as non-zero. The refused request has to come first,
  // because the accepted one sets the value.
  app->lastPing = 0;
  ASSERT_EQ(client->Get("/api/ping")->status, 403);
  EXPECT_EQ(app->lastPing.load(), 0);
  // A failing request still counts as the page being alive.
  ASSERT_EQ(client->Post("/api/config", withToken(), "", "application/json")->status, 400);
  EXPECT_NE(app->lastPing.load(), 0);
}

TEST_F(Frame, AnyMethodReachesAnApiRoute) {
  auto res = client->Post("/api/ping", withToken(), "", "text/plain");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(Frame, StaticFilesAreServedWithoutTokenAndNotCached) {
  struct Case {
    const char* path;
    const char* type;
  };
  for (Case c : {Case{"/", "text/html; charset=utf-8"}, Case{"/index.html", "text/html; charset=utf-8"},
                 Case{"/three.module.js", "text/javascript"}, Case{"/OrbitControls.js", "text/javascript"},
                 Case{"/pressstart.ttf", "font/ttf"}, Case{"/vt323.ttf", "font/ttf"}}) {
    auto res = client->Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, 200) << c.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store") << c.path;
    EXPECT_FALSE(res->body.empty()) << c.path;
  }
}

// Compressing three.js with Brotli at the library's top quality took tens of
// seconds per page load; over loopback the files go out as they are.
// API replies (a big catalogue's JSON) likewise.
TEST_F(Frame, FilesAndRepliesAreSentUncompressedWhateverTheClientAccepts) {
  // Keeps the client from unpacking the body, so that its size can be compared with Content-Length
  // and the searched text is found only if it was sent plain.
  client->set_decompress(false);
  struct Case {
    std::string path;
    std::string holds;
  };
  for (const Case& c : {Case{"/three.module.js", "REVISION = '160'"}, Case{"/api/info?t=" + app->token, "\"version\""},
                        Case{"/api/nosuchroute?t=" + app->token, "404"}}) {
    for (const char* enc : {"br", "gzip, deflate, br, zstd", "gzip"}) {
      auto res = client->Get(c.path, {{"Accept-Encoding", enc}});
      ASSERT_TRUE(res) << enc;
      EXPECT_FALSE(res->has_header("Content-Encoding")) << c.path << " " << enc;
      EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(res->body.size())) << c.path << " " << enc;
      EXPECT_NE(res->body.find(c.holds), std::string::npos) << c.path << " " << enc;
    }
  }
}

TEST_F(Frame, PathsMatchExactly) {
  // The token is sent along so that the API paths fail on their spelling with 404 and not on
  // access with 403.
  for (const char* p : {"/api/Ping", "/api/ping/", "/api/nothing", "/nothing.js", "/API/info"}) {
    auto res = client->Get(std::string(p) + "?t=" + app->token);
    ASSERT_TRUE(res) << p;
    EXPECT_EQ(res->status, 404) << p;
  }
}

TEST_F(Frame, InfoBeforeAnythingIsOpened) {
  auto res = client->Get("/api/info", withToken());
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  json j = json::parse(res->body);
  EXPECT_EQ(j["version"], "1.0.0");
  EXPECT_TRUE(j["catalog"].is_null());
  EXPECT_EQ(j["native"], true);
  EXPECT_TRUE(j["config"]["recent"].is_null());
  EXPECT_EQ(j["config"]["volume"], 0.6);
  // Records keep their field order.
  EXPECT_EQ(res->body.substr(0, 20), "{\"version\":\"1.0.0\",\"");
}

TEST_F(Frame, ConfigReplacesSettingsButNotRecentOrAnEmptyModsFolder) {
  {
    // The inner braces release the lock before the request goes out. Held any longer, it would
    // block a handler that needs it while this thread waits for the reply.
    std::lock_guard lock(app->mu);
    app->cfg.modsFolder = "/games/mods";
    app->addRecent("/a.jar");
  }
  // The body tries to set the recent list, which is ignored, and names no mods folder, which keeps
  // the stored one.
  auto res =
      client->Post("/api/config", withToken(), R"({"recent": ["/evil.jar"], "muted": true})", "application/json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  json j = json::parse(res->body);
  EXPECT_EQ(j["recent"], json::array({"/a.jar"}));
  EXPECT_EQ(j["modsFolder"], "/games/mods");
  EXPECT_EQ(j["muted"], true);
  EXPECT_EQ(j["volume"], 0);  // a key missing from the body becomes 0 or false
  EXPECT_EQ(j["autoStone"], false);

  // A new mods folder must exist.
  const std::string other = (dir.path() / "other-mods").string();
  std::filesystem::create_directories(other);
  res = client->Post("/api/config", withToken(), json{{"modsFolder", other}, {"volume", 0.25}}.dump(),
                     "application/json");
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(json::parse(res->body)["modsFolder"], other);
  std::string file = testutil::readFile(configFile());
  // Dumping the path through json gives it the same escaping as in the file, which matters for
  // backslashes in Windows paths.
  EXPECT_NE(file.find("\"modsFolder\": " + json(other).dump()), std::string::npos) << file;
  EXPECT_NE(file.find("\"volume\": 0.25"), std::string::npos) << file;

  // Asked for without a change, the settings come back as stored.
  res = client->Get("/api/config", withToken());
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(json::parse(res->body)["modsFolder"], other);
  EXPECT_EQ(json::parse(res->body)["volume"], 0.25);
  EXPECT_EQ(testutil::readFile(configFile()), file);
}

TEST_F(Frame, ConfigErrorsLeaveSettingsUnchanged) {
  // An empty body, valid JSON with a wrong type, and broken JSON.
  for (const char* body : {"", R"({"volume": "loud"})", "{nope"}) {
    auto res = client->Post("/api/config", withToken(), body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << body;
    json j = json::parse(res->body);
    EXPECT_TRUE(j["error"].is_string()) << body;
    EXPECT_EQ(res->body.back(), '\n');
  }
  // No request follows, so the lock can be held to the end of the test; it is released before
  // TearDown stops the App.
  std::lock_guard lock(app->mu);
  // These are the starting values. Had a bad body been taken as an empty object, volume would now
  // be 0 and autoStone false.
  EXPECT_EQ(app->cfg.volume, 0.6);
  EXPECT_TRUE(app->cfg.autoStone);
}

TEST_F(Frame, FirstSettingsRequestWritesFileWithNullRecent) {
  // Starting the App alone must not create the file; the first accepted settings request does.
  ASSERT_FALSE(std::filesystem::exists(configFile()));
  ASSERT_EQ(client->Post("/api/config", withToken(), "{}", "application/json")->status, 200);
  std::string file = testutil::readFile(configFile());
  EXPECT_NE(file.find("\"recent\": null"), std::string::npos) << file;
  // Unlike the replies, the file does not end in a newline.
  EXPECT_NE(file.back(), '\n');
#ifndef _WIN32  // Windows files have no Unix permission bits
  auto perms = std::filesystem::status(configFile()).permissions();
  // Read and write for the owner, read for everyone else: 0644.
  EXPECT_EQ(perms & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::others_read);
#endif
}

TEST_F(Frame, AStalledRequestDoesNotBlockOthers) {
  // A client that sends its headers and then waits before the body keeps
  // one connection busy; other requests must still be served.
  httplib::Client slow("127.0.0.1", app->port());
  // One promise tells the test that the slow request has reached its body, the other holds that
  // body back until the test allows it.
  std::promise<void> release, headersSent;
  auto released = release.get_future().share();
  auto sending = headersSent.get_future();
  std::once_flag once;
  auto pending = testutil::runAsync([&] {
    // The declared length of 2 matches the two bytes of "{}" written once the wait ends. The
    // once_flag is there because the provider may be called again, and setting a promise twice
    // throws.
    return slow.Post(
        "/api/config", withToken(), 2,
        [&](size_t, size_t, httplib::DataSink& sink) {
          // The body is asked for once the headers are out.
          std::call_once(once, [&] { headersSent.set_value(); });
          released.wait();
          sink.write("{}", 2);
          return true;
        },
        "application/json");
  });
  ASSERT_EQ(sending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  for (int i = 0; i < 5; ++i) {
    // A new client each time gives every ping its own connection, apart from the stalled one.
    httplib::Client other("127.0.0.1", app->port());
    auto res = other.Get("/api/ping", withToken());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
  // Must come before pending.get(), which would otherwise wait for a request that is itself
  // waiting for this signal.
  release.set_value();
  auto res = pending.get();
  ASSERT_TRUE(res);
  // The held request still completes normally after the delay.
  EXPECT_EQ(res->status, 200);
}

}  // namespace
