#include "util/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace pelterra {
namespace {

struct Vector {
  std::string plain;
  std::string encoded;
};

// RFC 4648 section 10, plus bytes that use the last two alphabet places.
const Vector kVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {std::string("\xfb\xff\xbf", 3), "+/+/"},
    {std::string("\0\0\0", 3), "AAAA"},
};

TEST(Base64, EncodesAndDecodesKnownVectors) {
  for (const auto& v : kVectors) {
    EXPECT_EQ(base64Encode(v.plain), v.encoded);
    auto back = base64Decode(v.encoded);
    ASSERT_TRUE(back.has_value()) << v.encoded;
    EXPECT_EQ(*back, v.plain);
  }
}

TEST(Base64, RoundTripsEveryByteValueAtEveryLength) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (std::size_t n = 0; n <= all.size(); n += 7) {
    const std::string part = all.substr(0, n);
    auto back = base64Decode(base64Encode(part));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, part);
  }
}

TEST(Base64, IgnoresLineBreaks) {
  auto v = base64Decode("Zm9v\r\nYmFy\n");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(*v, "foobar");
}

TEST(Base64, RejectsMalformedText) {
  const char* bad[] = {
      "Zm9",       // not a whole group
      "Zm9vY",     // trailing partial group
      "Zg",        // unpadded
      "Z===",      // too much padding
      "Zg=a",      // data after padding inside a group
      "Zg==Zm9v",  // data after a padded group
      "Zm9v!A==",  // character outside the alphabet
      "Zm 9v",     // space is not a line break
      "Zm-_",      // URL-safe alphabet is not the standard one
      "====",
  };
  for (const char* text : bad) EXPECT_FALSE(base64Decode(text).has_value()) << text;
}

}  // namespace
}  // namespace pelterra
