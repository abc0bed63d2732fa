/*
 * Checks the PNG reader against images built in memory, where the expected pixels are known
 * beforehand. Small encoders here turn an RGBA picture into filtered or interlaced scanlines,
 * pngFromScanlines wraps these into a file, and the decoder must give the picture back. Damaged
 * files must fail with a set message, and picture comparison is tested apart from decoding. The
 * last test runs the decoder over the corpus folder, if there is one.
 */
#include "files/png.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "files/helpers.h"

using namespace pelterra;

TEST(PngSize, FromTheHeaderWithItsChecks) {
  std::string png = pelterra::testing::makePng(64, 32);
  auto size = decodePNGSize(png);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 64);
  EXPECT_EQ(size->height, 32);
  std::string badCrc = png;
  // Byte 29 is the first of the header chunk's CRC: 8 bytes of signature, 4 of length, 4 of type
  // and 13 of data come before it.
  badCrc[29] ^= 1;
  std::string zeroWidth = pelterra::testing::makePng(0, 5);
  // The cut at 30 bytes leaves one of the CRC's four bytes. The image of zero width has a correct
  // CRC, so it has to be refused for its size alone.
  for (const std::string& bad : {std::string(), std::string("\x89PNG\r\n\x1a\n"), png.substr(0, 30), badCrc,
                                 std::string("GIF89a") + png, zeroWidth})
    EXPECT_FALSE(decodePNGSize(bad));
}

namespace {

using pelterra::testing::pngFromScanlines;

// Goes through an unsigned byte because char may be signed; the filter arithmetic below needs
// values from 0 to 255.
int byteAt(const std::string& s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// An RGBA picture of w × h whose every byte differs from its neighbours.
std::string picture(std::uint32_t w, std::uint32_t h) {
  std::string rgba;
  // The values start 31, 128, 225, 71. A step of 97 modulo 251 is never zero, so a decoder that
  // mixes up channels or pixels shows.
  for (std::uint32_t i = 0; i < w * h * 4; ++i) rgba.push_back(static_cast<char>((i * 97 + 31) % 251));
  return rgba;
}

// The scanlines of an RGBA picture, every row written with `filter`.
std::string filtered(std::uint32_t w, std::uint32_t h, const std::string& rgba, int filter) {
  const std::size_t stride = w * 4;
  std::string out;
  for (std::size_t y = 0; y < h; ++y) {
    out.push_back(static_cast<char>(filter));
    for (std::size_t i = 0; i < stride; ++i) {
      const int x = byteAt(rgba, y * stride + i);
      // The neighbours are the same channel of the pixels to the left, above, and above left,
      // taken from the unfiltered picture because a decoder predicts from bytes it has already
      // restored. Outside the picture they count as 0.
      const int a = i >= 4 ? byteAt(rgba, y * stride + i - 4) : 0;
      const int b = y > 0 ? byteAt(rgba, (y - 1) * stride + i) : 0;
      const int c = i >= 4 && y > 0 ? byteAt(rgba, (y - 1) * stride + i - 4) : 0;
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      // Ties go to a, then b, then c, and the decoder must choose alike. With a = 10, b = 20, c =
      // 12, p is 18 and the distances are 8, 2 and 6, so b is the prediction.
      const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      const int predicted = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? paeth : 0;
      // Keeps the difference modulo 256: 5 predicted as 10 is stored as 251, and adding 10 back
      // wraps round to 5.
      out.push_back(static_cast<char>(x - predicted));
    }
  }
  return out;
}

// The scanlines of an RGBA picture in the seven interlaced passes, unfiltered.
std::string interlacedPasses(std::uint32_t w, std::uint32_t h, const std::string& rgba) {
  // Each pass is its first column, first row, column step and row step.
  const std::uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::string out;
  for (const auto& [x0, y0, dx, dy] : passes) {
    // A pass starting past the right edge has no pixels, yet without this check the loop would
    // still write a filter byte for each of its rows.
    if (x0 >= w || y0 >= h) continue;
    for (std::uint32_t y = y0; y < h; y += dy) {
      out.push_back(0);
      for (std::uint32_t x = x0; x < w; x += dx) out += rgba.substr((y * w + x) * 4, 4);
    }
  }
  return out;
}

// Also builds scanlines and chunk data, not just pixels; each number becomes one byte.
std::string rgbaOf(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

}  // namespace

// Every filter, interlacing, and each colour type with its depths and
// transparency chunks decodes to the picture the file holds.
TEST(PngPixels, DecodesEveryLayout) {
  const std::string rgba = picture(5, 4);
  for (int filter = 0; filter <= 4; ++filter) {
    auto px = decodePNGPixels(pngFromScanlines(5, 4, 8, 6, false, filtered(5, 4, rgba, filter)), 1000);
    ASSERT_TRUE(px) << filter << ": " << px.error().text;
    EXPECT_EQ(px->width, 5);
    EXPECT_EQ(px->height, 4);
    EXPECT_EQ(px->rgba, rgba) << "filter " << filter;
  }
  // At 11 × 10 each of the seven passes holds pixels, and the first takes columns 0 and 8 of rows
  // 0 and 8.
  const std::string big = picture(11, 10);
  auto interlaced = decodePNGPixels(pngFromScanlines(11, 10, 8, 6, true, interlacedPasses(11, 10, big)), 1000);
  ASSERT_TRUE(interlaced) << interlaced.error().text;
  EXPECT_EQ(interlaced->rgba, big);

  struct Case {
    const char* what;
    std::uint32_t w, h;
    std::uint8_t depth, colour;
    std::string scanlines;
    std::vector<std::pair<std::string, std::string>> chunks;
    std::string rgba;
  };
  // Samples are packed from the high bit down: 0b10100000 gives 1, 0, 1 and five unused bits.
  // Small depths are scaled to 255, so the 4-bit 5 becomes 85, but a transparent key is matched
  // with the stored sample, here 15. The palette row 0b00011000 holds the indices 0, 1 and 2; its
  // one opacity covers index 0 and the others stay opaque.
  const Case cases[] = {
      {"grey, 1 bit",
       3,
       1,
       1,
       0,
       rgbaOf({0, 0b10100000}),
       {},
       rgbaOf({255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255})},
      {"grey, 4 bits, a transparent key",
       2,
       1,
       4,
       0,
       rgbaOf({0, 0x5f}),
       {{"tRNS", rgbaOf({0, 15})}},
       rgbaOf({85, 85, 85, 255, 255, 255, 255, 0})},
      {"grey, 16 bits: the high byte", 1, 1, 16, 0, rgbaOf({0, 0x12, 0x34}), {}, rgbaOf({0x12, 0x12, 0x12, 255})},
      {"grey and alpha", 1, 1, 8, 4, rgbaOf({0, 40, 50}), {}, rgbaOf({40, 40, 40, 50})},
      {"RGB, a transparent key",
       2,
       1,
       8,
       2,
       rgbaOf({0, 1, 2, 3, 4, 5, 6}),
       {{"tRNS", rgbaOf({0, 4, 0, 5, 0, 6})}},
       rgbaOf({1, 2, 3, 255, 4, 5, 6, 0})},
      {"RGBA, 16 bits", 1, 1, 16, 6, rgbaOf({0, 1, 2, 3, 4, 5, 6, 7, 8}), {}, rgbaOf({1, 3, 5, 7})},
      {"palette, 2 bits, with opacities",
       3,
       1,
       2,
       3,
       rgbaOf({0, 0b00011000}),
       {{"PLTE", rgbaOf({9, 8, 7, 6, 5, 4, 3, 2, 1})}, {"tRNS", rgbaOf({100})}},
       rgbaOf({9, 8, 7, 100, 6, 5, 4, 255, 3, 2, 1, 255})},
  };
  for (const Case& k : cases) {
    auto px = decodePNGPixels(pngFromScanlines(k.w, k.h, k.depth, k.colour, false, k.scanlines, k.chunks), 1000);
    ASSERT_TRUE(px) << k.what << ": " << px.error().text;
    EXPECT_EQ(px->rgba, k.rgba) << k.what;
  }
}

TEST(PngPixels, RefusesDamagedAndOversizedImages) {
  const std::string good = filtered(2, 2, picture(2, 2), 0);
  struct Case {
    const char* what;
    std::string png;
    std::uint64_t maxPixels;
    std::string error;
  };
  std::string cut = pngFromScanlines(2, 2, 8, 6, false, good);
  // The closing chunk takes 12 of these 20 bytes; the other 8 are the second data chunk's CRC and
  // its last 4 data bytes.
  cut.resize(cut.size() - 20);
  // The limit counts pixels, so 2 × 2 exceeds 3. Nine bytes of scanlines are one row of the two,
  // and "abcdef" is a palette of two colours, which index 2 lies past.
  const Case cases[] = {
      {"more pixels than allowed", pngFromScanlines(2, 2, 8, 6, false, good), 3, "PNG image is too large"},
      {"a row's filter unknown", pngFromScanlines(2, 2, 8, 6, false, "\x05" + good.substr(1)), 100,
       "PNG image data is damaged"},
      {"rows missing", pngFromScanlines(2, 2, 8, 6, false, good.substr(0, 9)), 100, "PNG image data is damaged"},
      {"chunks cut short", cut, 100, "PNG image data is damaged"},
      {"a palette index past the palette", pngFromScanlines(1, 1, 8, 3, false, rgbaOf({0, 2}), {{"PLTE", "abcdef"}}),
       100, "PNG image data is damaged"},
      {"a depth the colour type has not", pngFromScanlines(1, 1, 4, 6, false, rgbaOf({0, 0, 0})), 100,
       "PNG header is damaged"},
      {"not a PNG", "GIF89a", 100, "not a PNG image"},
  };
  for (const Case& k : cases) {
    auto px = decodePNGPixels(k.png, k.maxPixels);
    ASSERT_FALSE(px) << k.what;
    EXPECT_EQ(px.error().text, k.error) << k.what;
  }
}

TEST(PngPixels, SamePictureAsideFromTheColourOfClearPixels) {
  PngPixels a{2, 1, rgbaOf({1, 2, 3, 255, 9, 9, 9, 0})};
  PngPixels b{2, 1, rgbaOf({1, 2, 3, 255, 0, 0, 0, 0})};
  EXPECT_TRUE(samePixels(a, b));
  b.rgba[7] = 1;  // no longer wholly clear
  EXPECT_FALSE(samePixels(a, b));
  // The same bytes in another shape are another picture.
  PngPixels tall{1, 2, a.rgba};
  EXPECT_FALSE(samePixels(a, tall));
  PngPixels other{2, 1, rgbaOf({1, 2, 4, 255, 9, 9, 9, 0})};
  EXPECT_FALSE(samePixels(a, other));
}

// Real images of every kind the corpus holds (palettes of few bits, grey,
// RGB, RGBA) decode; two textures of a mod that show one picture in two
// encodings would otherwise never be found the same.
TEST(PngPixels, RealImagesDecode) {
  const auto root = pelterra::testing::corpusDir();
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "corpus not found";
  int decoded = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.path().extension() != ".png") continue;
    const std::string bytes = pelterra::testing::readFile(e.path());
    // Allows up to 16,777,216 pixels per image.
    auto px = decodePNGPixels(bytes, 1u << 24);
    ASSERT_TRUE(px) << e.path() << ": " << px.error().text;
    auto size = decodePNGSize(bytes);
    ASSERT_TRUE(size);
    EXPECT_EQ(px->rgba.size(), static_cast<std::size_t>(size->width) * size->height * 4) << e.path();
    ++decoded;
  }
  // Guards against a pass that decoded little or nothing, as with an almost empty folder.
  EXPECT_GT(decoded, 100);
}
