#include "util/base64.h"

#include <gtest/gtest.h>

namespace pelterra {
namespace {

struct Vector {
  std::string plain, encoded;
};

// RFC 4648 section 10, plus bytes that use the last two alphabet letters.
const Vector kVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {std::string("\xfb\xff\xbf", 3), "+/+/"},
    {std::string("\x00\x00\x00\x00", 4), "AAAAAA=="},
};

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  for (const Vector& v : kVectors) {
    EXPECT_EQ(base64Encode(v.plain), v.encoded);
    Result<std::string> back = base64Decode(v.encoded);
    ASSERT_TRUE(back) << v.encoded << ": " << back.error().text;
    EXPECT_EQ(*back, v.plain);
  }
}

TEST(Base64, RoundTripsEveryByteValueAtEveryLengthRemainder) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (size_t n : {253u, 254u, 255u, 256u}) {
    Result<std::string> back = base64Decode(base64Encode(all.substr(0, n)));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, all.substr(0, n));
  }
}

TEST(Base64, SkipsLineBreaks) {
  Result<std::string> r = base64Decode("Zm9v\r\nYmFy\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "foobar");
}

TEST(Base64, RejectsMalformedText) {
  const char* bad[] = {
      "Zm9",       // lone partial quantum without padding
      "Zg",        // unpadded
      "Zg=",       // short padding
      "Z===",      // too much padding
      "Zm9v=",     // padding after a full quantum
      "Zg==Zg==",  // data after padding
      "Zm9-",      // URL alphabet
      "Zm 9v",     // space
      "====",
  };
  for (const char* text : bad) {
    Result<std::string> r = base64Decode(text);
    EXPECT_FALSE(r) << text;
    if (!r) {
      EXPECT_NE(r.error().text.find("illegal base64 data at input byte"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace pelterra
