// The engine's request and reply types and the frame's Host rule, apart
// from any socket.
#include "engine/http.h"

#include <gtest/gtest.h>

#include "engine/server.h"

using namespace pelterra;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Only the first equals sign of a piece splits it, so "a=1=2" gives the value "1=2". Empty pieces
// between ampersands are dropped, a malformed escape stays as typed, and a repeated name keeps
// each of its values in order.
TEST(Http, QueriesAreSplitAndDecoded) {
  struct Case {
    const char* query;
    Pairs pairs;
  };
  const Case cases[] = {
      {"", {}},
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"p=%2Ftmp%2Fa+b.jar", {{"p", "/tmp/a b.jar"}}},
      {"name=%C3%A9t%C3%A9.jar", {{"name", "\xC3\xA9t\xC3\xA9.jar"}}},
      {"flag&x=", {{"flag", ""}, {"x", ""}}},
      {"&&a=1&", {{"a", "1"}}},
      {"a=1=2", {{"a", "1=2"}}},
      {"bad=%zz%4", {{"bad", "%zz%4"}}},
      {"t=1&t=2", {{"t", "1"}, {"t", "2"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseQuery(c.query), c.pairs) << c.query;
}

// The second argument decides whether a plus becomes a space, as query text needs; %20 is decoded
// either way.
TEST(Http, PathsKeepTheirPlusSigns) {
  EXPECT_EQ(percentDecode("/a+b%20c", false), "/a+b c");
  EXPECT_EQ(percentDecode("/a+b%20c", true), "/a b c");
}

TEST(Http, FirstValueAndHeaderNamesInAnyCase) {
  HttpRequest req;
  req.params = {{"t", "one"}, {"t", "two"}, {"empty", ""}};
  req.headers = {{"X-Token", "abc"}, {"x-token", "later"}};
  EXPECT_EQ(req.param("t"), "one");
  EXPECT_TRUE(req.hasParam("empty"));
  EXPECT_FALSE(req.hasParam("T"));  // query names match exactly
  EXPECT_EQ(req.header("x-TOKEN"), "abc");
  EXPECT_FALSE(req.hasHeader("Host"));

  HttpReply res;
  // The second call replaces the first because names are matched in any letter case; otherwise the
  // reply would carry two conflicting headers.
  res.setHeader("Cache-Control", "no-store");
  res.setHeader("cache-control", "max-age=3600");
  ASSERT_EQ(res.headers.size(), 1u);
  EXPECT_EQ(res.header("Cache-Control"), "max-age=3600");
}

TEST(Http, OnlyThisEnginesHostIsAllowed) {
  struct Case {
    const char* host;
    bool allowed;
  };
  const Case cases[] = {
      {"127.0.0.1:8123", true},   {"localhost:8123", true},     {"LOCALHOST:8123", true},
      {"127.0.0.1", false},       {"localhost", false},         {"127.0.0.1:8124", false},
      {"127.0.0.1:18123", false}, {"evil.example:8123", false}, {"localhost.evil.example:8123", false},
      {"x127.0.0.1:8123", false}, {"[::1]:8123", false},        {"", false},
      {":8123", false},           {"127.0.0.1:8123 ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(hostAllowed(c.host, 8123), c.allowed) << c.host;
}

}  // namespace
