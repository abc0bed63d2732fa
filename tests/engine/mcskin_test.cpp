/*
 * Drives fetchMojangSkin against a local HTTPS server that plays the account, session and texture
 * services. A fetch takes three steps: the typed name leads to an id and the name's proper
 * spelling, the id leads to a profile whose base64 "textures" property names an image, and that
 * image is returned as a data URL. Tests script the replies for these paths before fetching, then
 * compare the skin or the exact error text. The certificate is shared by a suite, while SetUp
 * makes the server and service addresses anew; several table tests call it again between cases.
 */
#include "engine/mcskin.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>

#include "support/test_servers.h"
#include "util/base64.h"

namespace pelterra {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using pelterra::testing::TempDir;
using pelterra::testing::TestCertificate;
using pelterra::testing::TestServer;

constexpr const char* kInvalid = "enter a valid Minecraft username";
constexpr const char* kUnreachable = "could not reach the Mojang servers \xe2\x80\x94 check your internet connection";
constexpr const char* kDefaultSkin = "this player uses the default skin";
constexpr const char* kId = "069a79f444e94726a5befca90e38aaf5";

// The length is given because the literal holds zero bytes, at which construction from a plain C
// string would stop.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0@\0\0\0@\x08\x06", 24) + "\xff\x00\xfe";

std::string accountPath(const std::string& name) { return "/users/profiles/minecraft/" + name; }
std::string profilePath(const std::string& id = kId) { return "/session/minecraft/profile/" + id; }

// A profile carries its textures document as base64 text inside a string property, so the JSON is
// dumped and encoded before it is put into the profile.
std::string texturesValue(const json& doc) { return base64Encode(doc.dump()); }

// A null model leaves "metadata" out entirely, while an empty string still writes it; the two are
// different inputs for the reader.
json skinTextures(const std::string& url, const char* model = nullptr) {
  json skin = {{"url", url}};
  if (model) skin["metadata"] = {{"model", model}};
  return {{"timestamp", 1700000000000}, {"profileId", kId}, {"textures", {{"SKIN", skin}}}};
}

// Takes a list of pairs instead of a map, because tests need two properties of the same name in a
// fixed order.
json profileWith(const std::vector<std::pair<std::string, std::string>>& properties) {
  json list = json::array();
  for (const auto& [name, value] : properties) list.push_back({{"name", name}, {"value", value}});
  return {{"id", kId}, {"name", "Notch"}, {"properties", list}};
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

class McSkinTest : public ::testing::Test {
 protected:
  // GoogleTest runs this once per suite, so it runs again for McSkinRouteTest, which inherits it.
  // Each suite makes its own pair and deletes it at the end.
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    cert_ = new TestCertificate(pelterra::testing::makeCertificate(dir_->path(), "services"));
    // OpenSSL reads its trusted certificates from this variable. It has to be set before the first
    // fetch, or the test server's certificate would be refused.
    setenv("SSL_CERT_FILE", cert_->certPath.c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete cert_;
    delete dir_;
  }

  // Also called by hand inside table tests: the new server drops the replies and recorded targets
  // of the case before, and the service addresses follow its new base. Changes a test made to
  // these fields of services_ are undone as well, the time limit included.
  void SetUp() override {
    server_ = std::make_unique<TestServer>(cert_);
    services_.accountApi = server_->base();
    services_.sessionApi = server_->base() + "/";  // a final slash is not doubled
    // This name appears in error texts only; the image itself is requested from the address in the
    // profile, which here points to the test server.
    services_.textureHost = "skins.test";
    services_.timeLimit = 2s;
  }

  // A player whose name lookup answers `name` and whose profile names `textures`.
  void player(const std::string& typed, const std::string& name, const json& textures) {
    // The lookup is keyed by the typed name, but the profile always by kId. Two players scripted
    // on one server would therefore share a single profile reply.
    server_->reply(accountPath(typed), 200, json{{"id", kId}, {"name", name}}.dump());
    server_->reply(profilePath(), 200, profileWith({{"textures", texturesValue(textures)}}).dump());
  }

  std::string texture(const std::string& path) { return server_->base() + path; }

  static inline TempDir* dir_ = nullptr;
  static inline TestCertificate* cert_ = nullptr;
  std::unique_ptr<TestServer> server_;
  SkinServices services_;
};

TEST_F(McSkinTest, ClassicPlayerInTheServicesLetterCaseWithTheImageFetchedOverHttps) {
  // The server speaks HTTPS only: the http:// address works only if upgraded.
  std::string http = "http://" + server_->authority() + "/texture/classic";
  player("notch", "Notch", skinTextures(http));
  server_->reply("/texture/classic", 200, kPng, "image/png");

  Result<McSkin> skin = fetchMojangSkin("notch", services_);
  ASSERT_TRUE(skin) << skin.error().text;
  // The lookup was typed as "notch", so this spelling can only come from the account reply.
  EXPECT_EQ(skin->name, "Notch");
  EXPECT_FALSE(skin->slim);
  EXPECT_EQ(skin->data, "data:image/png;base64," + base64Encode(kPng));
  EXPECT_TRUE(contains(server_->targets(), "/texture/classic"));
  // The JSON is compared as text, so the order of the fields is checked along with their values.
  EXPECT_EQ(toJson(*skin).dump(), R"({"name":"Notch","slim":false,"data":")" + skin->data + R"("})");
}

TEST_F(McSkinTest, SlimOnlyWhenTheModelIsExactlySlim) {
  struct Case {
    const char* model;
    bool slim;
  } cases[] = {{"slim", true}, {"Slim", false}, {"default", false}, {"", false}};
  // The server is kept between cases, so each call of player() has to replace the profile reply of
  // the case before.
  for (const Case& c : cases) {
    player("Alex", "Alex", skinTextures(texture("/texture/a"), c.model));
    server_->reply("/texture/a", 200, kPng, "image/png");
    Result<McSkin> skin = fetchMojangSkin("Alex", services_);
    ASSERT_TRUE(skin) << c.model << ": " << skin.error().text;
    EXPECT_EQ(skin->slim, c.slim) << c.model;
  }
}

TEST_F(McSkinTest, ReadsKeysInAnyLetterCase) {
  server_->reply(accountPath("alex"), 200, json{{"ID", kId}, {"Name", "Alex"}, {"legacy", true}}.dump());
  // Keys are matched in any letter case at each level, and an extra key such as "legacy" is
  // ignored. This tolerance covers keys only: a property whose value for "name" is "Textures" does
  // not count, as the test of default skins shows.
  json textures = {{"TEXTURES", {{"skin", {{"Url", texture("/texture/s")}, {"METADATA", {{"MODEL", "slim"}}}}}}}};
  // The extra pair of braces makes "Properties" an array holding one object, not an object itself.
  json profile = {{"Properties", {{{"NAME", "textures"}, {"Value", texturesValue(textures)}}}}};
  server_->reply(profilePath(), 200, profile.dump());
  server_->reply("/texture/s", 200, kPng, "image/png");
  Result<McSkin> skin = fetchMojangSkin("alex", services_);
  ASSERT_TRUE(skin) << skin.error().text;
  EXPECT_EQ(skin->name, "Alex");
  EXPECT_TRUE(skin->slim);
}

TEST_F(McSkinTest, NamesOutOfBoundsFailWithoutARequest) {
  std::string nineAcute;
  for (int i = 0; i < 9; ++i) nineAcute += "\xc3\xa9";  // 9 letters, 18 bytes
  // The upper bound is 16 and counts bytes, not letters: nine times a two-byte letter makes 18
  // bytes and is refused, although it is only 9 letters long.
  for (const std::string& name : {std::string(), std::string(17, 'a'), nineAcute}) {
    Result<McSkin> skin = fetchMojangSkin(name, services_);
    ASSERT_FALSE(skin) << name;
    EXPECT_EQ(skin.error().text, kInvalid) << name;
  }
  // An empty list shows that the length is checked before any request leaves.
  EXPECT_TRUE(server_->targets().empty());

  // Sixteen bytes are still a name worth asking about.
  Result<McSkin> sixteen = fetchMojangSkin(std::string(16, 'a'), services_);
  ASSERT_FALSE(sixteen);
  EXPECT_EQ(sixteen.error().text, "player \"aaaaaaaaaaaaaaaa\" was not found");
}

TEST_F(McSkinTest, TheNameTravelsAsOnePathSegment) {
  // No reply is scripted, so the server's answer for an unknown path is what reads as "not found".
  // The message quotes the name and puts a backslash before the quote mark inside it.
  Result<McSkin> skin = fetchMojangSkin("a b/c?\"", services_);
  ASSERT_FALSE(skin);
  EXPECT_EQ(skin.error().text, "player \"a b/c?\\\"\" was not found");
  // An unescaped slash would add a path segment and an unescaped question mark would begin a
  // query, so both must arrive encoded, like the space and the quote mark.
  EXPECT_EQ(server_->targets(), std::vector<std::string>{"/users/profiles/minecraft/a%20b%2Fc%3F%22"});
}

TEST_F(McSkinTest, NoSuchPlayerAtEitherService) {
  struct Case {
    bool atAccount;
    // Status 204 means no such player just as 404 does, at both services. Its empty body must not
    // reach the JSON decoder, which would report an unexpected end of input instead.
    int status;
  } cases[] = {{true, 404}, {true, 204}, {false, 404}, {false, 204}};
  for (const Case& c : cases) {
    SetUp();
    if (c.atAccount) {
      server_->reply(accountPath("Ghost"), c.status, c.status == 204 ? "" : R"({"error":"Not Found"})");
    } else {
      server_->reply(accountPath("Ghost"), 200, json{{"id", kId}, {"name", "Ghost"}}.dump());
      server_->reply(profilePath(), c.status, "");
    }
    Result<McSkin> skin = fetchMojangSkin("Ghost", services_);
    ASSERT_FALSE(skin);
    EXPECT_EQ(skin.error().text, "player \"Ghost\" was not found") << c.atAccount << " " << c.status;
  }
}

TEST_F(McSkinTest, OtherStatusesNameTheStatusAndItsStandardPhrase) {
  struct Case {
    bool atAccount;
    int status;
    // Status 599 has no standard phrase, so its text ends right after the number, without a
    // trailing space.
    const char* text;
  } cases[] = {
      {true, 429, "Mojang returned 429 Too Many Requests"},
      {false, 500, "Mojang returned 500 Internal Server Error"},
      {true, 403, "Mojang returned 403 Forbidden"},
      {false, 503, "Mojang returned 503 Service Unavailable"},
      {true, 599, "Mojang returned 599"},
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.atAccount) {
      server_->reply(accountPath("Steve"), c.status, R"({"error":"slow down"})");
    } else {
      server_->reply(accountPath("Steve"), 200, json{{"id", kId}, {"name", "Steve"}}.dump());
      server_->reply(profilePath(), c.status, "oops", "text/plain");
    }
    Result<McSkin> skin = fetchMojangSkin("Steve", services_);
    ASSERT_FALSE(skin);
    EXPECT_EQ(skin.error().text, c.text);
  }
}

TEST_F(McSkinTest, RepliesThatAreNotTheExpectedJsonGiveTheDecodersMessage) {
  struct Case {
    const char* body;
    const char* text;  // null: any message of the parser
  } cases[] = {
      {"", "unexpected end of JSON input"},
      {"<html>busy</html>", nullptr},
      {"[]", "cannot read the reply from a JSON array"},
      {R"({"id": 5, "name": "Steve"})", "cannot read \"id\": expected string, got number"},
  };
  for (const Case& c : cases) {
    SetUp();
    server_->reply(accountPath("Steve"), 200, c.body);
    Result<McSkin> skin = fetchMojangSkin("Steve", services_);
    ASSERT_FALSE(skin) << c.body;
    // Syntax errors carry the JSON library's own wording, so only the words "parse error" are
    // required. Empty input, a wrong outer type and a wrong member type have fixed texts.
    if (c.text) EXPECT_EQ(skin.error().text, c.text);
    else EXPECT_NE(skin.error().text.find("parse error"), std::string::npos) << skin.error().text;
  }
}

TEST_F(McSkinTest, ProfilesWithoutASkinUseTheDefault) {
  json capeOnly = {{"textures", {{"CAPE", {{"url", texture("/cape")}}}}}};
  // Each profile lacks a usable skin for a different reason: absent, null or empty properties, a
  // cape alone, a property name in the wrong letter case, bad base64, bad JSON or an empty
  // address. Unlike a broken account reply, broken textures are not reported as decoding errors.
  std::vector<json> profiles = {
      json{{"id", kId}, {"name", "Notch"}},
      json{{"id", kId}, {"name", "Notch"}, {"properties", nullptr}},
      profileWith({}),
      profileWith({{"textures", texturesValue(capeOnly)}}),
      profileWith({{"Textures", texturesValue(skinTextures(texture("/texture/x")))}}),
      profileWith({{"textures", "%%% not base64 %%%"}}),
      profileWith({{"textures", base64Encode("{not json")}}),
      profileWith({{"textures", texturesValue(skinTextures(""))}}),
  };
  for (const json& profile : profiles) {
    SetUp();
    server_->reply(accountPath("Notch"), 200, json{{"id", kId}, {"name", "Notch"}}.dump());
    server_->reply(profilePath(), 200, profile.dump());
    Result<McSkin> skin = fetchMojangSkin("Notch", services_);
    ASSERT_FALSE(skin) << profile.dump();
    EXPECT_EQ(skin.error().text, kDefaultSkin) << profile.dump();
    // One case does carry a valid address, but under "Textures"; the image must not even be
    // requested.
    EXPECT_FALSE(contains(server_->targets(), "/texture/x"));
  }
}

TEST_F(McSkinTest, ALaterTexturesPropertyWinsAndBrokenOnesArePassedOver) {
  // Addresses are relative to the test server's base, which each case makes anew.
  const std::string first = texturesValue(skinTextures("{base}/texture/first"));
  const std::string second = texturesValue(skinTextures("{base}/texture/second"));
  // The last readable property named "textures" decides. An unreadable one does not cancel an
  // earlier good one, and a property of another name is ignored even when its value is a valid
  // document. The served body tells which address was used.
  struct Case {
    std::vector<std::pair<std::string, std::string>> properties;
    const char* body;
  } cases[] = {
      {{{"textures", first}, {"textures", second}}, "second"},
      {{{"textures", first}, {"textures", "!!"}}, "first"},
      {{{"textures", base64Encode("[1,")}, {"textures", second}}, "second"},
      {{{"textures", first}, {"other", second}}, "first"},
  };
  for (Case& c : cases) {
    SetUp();
    // The placeholder sits inside the base64, so each value is decoded, the 6 characters of
    // "{base}" are replaced, and the result is encoded again. Values that do not decode, or hold
    // no placeholder, stay as they are. The loop works by reference, since it changes the case
    // itself.
    for (auto& [name, value] : c.properties) {
      Result<std::string> doc = base64Decode(value);
      if (!doc || doc->find("{base}") == std::string::npos) continue;
      value = base64Encode(doc->replace(doc->find("{base}"), 6, server_->base()));
    }
    server_->reply(accountPath("Notch"), 200, json{{"id", kId}, {"name", "Notch"}}.dump());
    server_->reply(profilePath(), 200, profileWith(c.properties).dump());
    server_->reply("/texture/first", 200, "first", "image/png");
    server_->reply("/texture/second", 200, "second", "image/png");
    Result<McSkin> skin = fetchMojangSkin("Notch", services_);
    ASSERT_TRUE(skin) << skin.error().text;
    EXPECT_EQ(skin->data, "data:image/png;base64," + base64Encode(c.body));
  }
}

TEST_F(McSkinTest, TheImageIsTakenWhateverTheStatus) {
  player("Notch", "Notch", skinTextures(texture("/texture/gone")));
  server_->reply("/texture/gone", 404, "Not found", "text/plain");
  Result<McSkin> skin = fetchMojangSkin("Notch", services_);
  ASSERT_TRUE(skin) << skin.error().text;
  // Neither the 404 nor the text/plain type matters: the body is taken as it is and still labelled
  // image/png.
  EXPECT_EQ(skin->data, "data:image/png;base64," + base64Encode("Not found"));
}

TEST_F(McSkinTest, ServicesThatCannotBeReached) {
  pelterra::testing::SilentListener silent;
  // One address uses a port with no server behind it; the other belongs to a listener that does
  // not answer, so that fetch ends only through the time limit. The limit is shortened to keep the
  // test quick.
  std::string nowhere = "https://127.0.0.1:" + std::to_string(pelterra::testing::unusedPort());
  std::string mute = "https://127.0.0.1:" + std::to_string(silent.port());
  services_.timeLimit = 1500ms;
  server_->reply(accountPath("Steve"), 200, json{{"id", kId}, {"name", "Steve"}}.dump());

  for (const std::string& account : {nowhere, mute}) {
    SkinServices s = services_;
    s.accountApi = account;
    auto start = std::chrono::steady_clock::now();
    Result<McSkin> skin = fetchMojangSkin("Steve", s);
    ASSERT_FALSE(skin);
    EXPECT_EQ(skin.error().text, kUnreachable) << account;
    // Five seconds leaves slack above the limit of 1.5 seconds, yet would still catch a fetch that
    // ran for the default 12 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  }
  // The account reply scripted above lets the lookup succeed here, so the failure comes from the
  // profile step.
  for (const std::string& session : {nowhere, mute}) {
    SkinServices s = services_;
    s.sessionApi = session;
    Result<McSkin> skin = fetchMojangSkin("Steve", s);
    ASSERT_FALSE(skin);
    EXPECT_EQ(skin.error().text, kUnreachable) << session;
  }
}

TEST_F(McSkinTest, AnImageThatCannotBeRequestedNamesTheTextureHost) {
  pelterra::testing::SilentListener silent;
  services_.timeLimit = 1500ms;
  std::string nowhere = "https://127.0.0.1:" + std::to_string(pelterra::testing::unusedPort()) + "/texture/x";
  std::string mute = "https://127.0.0.1:" + std::to_string(silent.port()) + "/texture/x";
  // The message names the configured texture host even though two of these addresses point to
  // 127.0.0.1. A scheme other than http or https gives the same text as a failed connection.
  for (const std::string& url : {nowhere, mute, std::string("ftp://skins.test/x")}) {
    player("Steve", "Steve", skinTextures(url));
    Result<McSkin> skin = fetchMojangSkin("Steve", services_);
    ASSERT_FALSE(skin);
    EXPECT_EQ(skin.error().text, "could not download the skin image from skins.test") << url;
  }
}

// Answers `path` with `status` and the start of a body that never ends.
void stallingReply(TestServer& server, const std::string& path, int status) {
  server.on(path, [&server, status](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    // A length of 1000 bytes is announced but only 4 are sent, so the client gets a complete
    // header and then waits for the rest.
    res.set_content_provider(1000, "application/octet-stream",
                             [&server](size_t offset, size_t, httplib::DataSink& sink) {
                               // The first call, at offset 0, sends the opening characters of a
                               // JSON object. The next call comes at offset 4 and falls through to
                               // the waiting loop, which ends once the server stops or the client
                               // hangs up.
                               if (offset == 0) return sink.write("{\"id", 4);
                               while (!server.stopping && sink.is_writable()) std::this_thread::sleep_for(10ms);
                               // Gives up the response, so the server's thread is released instead
                               // of being asked for more data.
                               return false;
                             });
  });
}

TEST_F(McSkinTest, AnImageBodyThatStallsFailsWithItsOwnText) {
  services_.timeLimit = 1500ms;
  player("Steve", "Steve", skinTextures(texture("/texture/slow")));
  stallingReply(*server_, "/texture/slow", 200);
  Result<McSkin> skin = fetchMojangSkin("Steve", services_);
  ASSERT_FALSE(skin);
  // The header did arrive, so this is a reading error that names the server and the limit, not the
  // "could not download" text of a failed request.
  EXPECT_EQ(skin.error().text,
            "reading the reply from " + server_->authority() + " took longer than 1500 milliseconds");
}

TEST_F(McSkinTest, AServiceBodyThatStallsMattersOnlyWhenTheStatusNeedsIt) {
  services_.timeLimit = 1500ms;
  stallingReply(*server_, accountPath("Steve"), 200);
  stallingReply(*server_, accountPath("Ghost"), 404);
  stallingReply(*server_, accountPath("Busy"), 429);

  // Only status 200 needs its body, so only this fetch runs into the time limit. For 404 and 429
  // the status alone settles the answer, although their bodies stall in the same way.
  Result<McSkin> steve = fetchMojangSkin("Steve", services_);
  ASSERT_FALSE(steve);
  EXPECT_EQ(steve.error().text,
            "reading the reply from " + server_->authority() + " took longer than 1500 milliseconds");
  Result<McSkin> ghost = fetchMojangSkin("Ghost", services_);
  ASSERT_FALSE(ghost);
  EXPECT_EQ(ghost.error().text, "player \"Ghost\" was not found");
  Result<McSkin> busy = fetchMojangSkin("Busy", services_);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().text, "Mojang returned 429 Too Many Requests");
}

TEST(TrimUserName, RemovesWhiteSpaceAtBothEnds) {
  // White space is recognised as whole UTF-8 characters, not as single bytes: the last byte of
  // "\xc3\xa0" is also the last byte of a no-break space, yet the letter must stay. Spaces inside
  // the name are kept.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  Steve  ", "Steve"},
      {"\t\r\nSteve\v\f", "Steve"},
      {"\xc2\xa0Steve\xe3\x80\x80", "Steve"},        // no-break space, ideographic space
      {"\xe2\x80\x83Ste ve\xe2\x80\xaf", "Ste ve"},  // em space, narrow no-break space
      {"Steve\xc3\xa0", "Steve\xc3\xa0"},            // a letter ending in the byte of a space
      {" \xc2\xa0 ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(trimUserName(c.in), c.out) << c.in;
}

// The whole road: the page's request through the engine's HTTP frame.
class McSkinRouteTest : public McSkinTest {};

TEST_F(McSkinRouteTest, AnswersThroughTheApiFrame) {
  player("Steve", "Steve", skinTextures(texture("/texture/steve"), "slim"));
  server_->reply("/texture/steve", 200, kPng, "image/png");
  // newApp takes no service addresses, so the test server is handed over through the environment.
  // The variables are set before the app exists and removed at the end, so that later tests do not
  // inherit them.
  setenv("PELTERRA_ACCOUNT_API", server_->base().c_str(), 1);
  setenv("PELTERRA_SESSION_API", server_->base().c_str(), 1);
  setenv("PELTERRA_TEXTURE_HOST", "skins.test", 1);

  std::unique_ptr<App> app = newApp("", nullptr);
  Result<std::string> address = app->start();
  ASSERT_TRUE(address) << address.error().text;
  httplib::Client page("127.0.0.1", app->port());
  httplib::Headers token = {{"X-Token", app->token}};

  // The query decodes to two spaces, the name and a tab. The route trims them, as the recorded
  // lookup path below confirms.
  auto ok = page.Get("/api/mcskin?user=%20%20Steve%09", token);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(ok->body, R"({"name":"Steve","slim":true,"data":"data:image/png;base64,)" + base64Encode(kPng) + "\"}\n");
  EXPECT_TRUE(contains(server_->targets(), "/users/profiles/minecraft/Steve"));

  // The letters a to q make 17 bytes, one more than a name may have.
  auto tooLong = page.Get("/api/mcskin?user=abcdefghijklmnopq", token);
  ASSERT_TRUE(tooLong);
  EXPECT_EQ(tooLong->status, 400);
  EXPECT_EQ(tooLong->body, R"({"error":"enter a valid Minecraft username"})"
                           "\n");

  // Without the X-Token header the frame refuses the request, even though the same player was
  // served above.
  auto forbidden = page.Get("/api/mcskin?user=Steve");
  ASSERT_TRUE(forbidden);
  EXPECT_EQ(forbidden->status, 403);
  app->stop();

  unsetenv("PELTERRA_ACCOUNT_API");
  unsetenv("PELTERRA_SESSION_API");
  unsetenv("PELTERRA_TEXTURE_HOST");
}

TEST(SkinServices, DefaultToThePublicServices) {
  // Defaults apply only while the variables are absent, so any values from the surrounding shell
  // are cleared first.
  unsetenv("PELTERRA_ACCOUNT_API");
  unsetenv("PELTERRA_SESSION_API");
  unsetenv("PELTERRA_TEXTURE_HOST");
  SkinServices s = skinServicesFromEnv();
  EXPECT_EQ(s.accountApi, "https://api.mojang.com");
  EXPECT_EQ(s.sessionApi, "https://sessionserver.mojang.com");
  EXPECT_EQ(s.textureHost, "textures.minecraft.net");
  EXPECT_EQ(s.timeLimit, 12s);
}

}  // namespace
}  // namespace pelterra
