#include "files/zip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>

#include "files/helpers.h"
#include "util/thread.h"

namespace pelterra {
namespace {

using testing::readFile;
using testing::run;
using testing::shellQuote;
using testing::TempDir;
using testing::writeFile;

std::shared_ptr<const std::string> share(std::string s) { return std::make_shared<const std::string>(std::move(s)); }

// Opens and reads every entry; gives name -> bytes in directory order.
std::vector<std::pair<std::string, std::string>> readAll(const zip::Reader& r) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const zip::Entry& e : r.entries()) {
    auto data = r.read(e);
    EXPECT_TRUE(data.has_value()) << e.name << ": " << (data ? "" : data.error().text);
    out.emplace_back(e.name, data ? *data : "");
  }
  return out;
}

std::string someText(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  const char* words[] = {"dragon ", "texture ", "assets/", "mymod:", "{\"a\":1}", "\n", "0123456789"};
  while (s.size() < n) s += words[rng() % 7];
  s.resize(n);
  return s;
}

std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xff);
  return s;
}

// ------------------------------------------------------------ both codecs

std::vector<const deflate::Codec*> codecs() {
  std::vector<const deflate::Codec*> out{&deflate::zlibCodec()};
  if (deflate::libdeflateCodec()) out.push_back(deflate::libdeflateCodec());
  return out;
}

class CodecTest : public ::testing::TestWithParam<const deflate::Codec*> {};

INSTANTIATE_TEST_SUITE_P(Codecs, CodecTest, ::testing::ValuesIn(codecs()),
                         [](const auto& info) { return std::string(info.param->name()); });

TEST(Deflate, LibdeflateIsTheDefaultHere) {
  ASSERT_NE(deflate::libdeflateCodec(), nullptr);
  EXPECT_EQ(deflate::defaultCodec().name(), "libdeflate");
}

TEST_P(CodecTest, RoundTripsAtEveryLevelAndCrossesWithTheOtherCodec) {
  const deflate::Codec& c = *GetParam();
  for (const std::string& input : {std::string(), std::string("a"), someText(100000, 1), randomBytes(70000, 2)}) {
    for (int level : {0, 1, 6, 9, 12, -3}) {
      auto packed = c.compress(input, level);
      ASSERT_TRUE(packed) << level;
      for (const deflate::Codec* other : codecs()) {
        auto back = other->decompress(*packed, input.size());
        ASSERT_TRUE(back) << other->name() << " level " << level << ": " << back.error().text;
        EXPECT_EQ(*back, input);
      }
    }
  }
}

TEST_P(CodecTest, RefusesWrongSizesAndCorruptStreams) {
  const deflate::Codec& c = *GetParam();
  std::string input = someText(5000, 3);
  std::string packed = *c.compress(input, 6);
  struct Case {
    const char* what;
    std::string data;
    std::size_t size;
  };
  std::string flipped = packed;
  flipped[0] = static_cast<char>(flipped[0] | 0x06);  // block type 3 is invalid
  const Case cases[] = {
      {"declared size too small", packed, input.size() - 1},
      {"declared size too large", packed, input.size() + 1},
      {"declared size zero", packed, 0},
      {"truncated stream", packed.substr(0, packed.size() / 2), input.size()},
      {"empty input", "", input.size()},
      {"invalid block type", flipped, input.size()},
  };
  for (const Case& k : cases) {
    auto r = c.decompress(k.data, k.size);
    EXPECT_FALSE(r) << k.what;
    if (!r) {
      EXPECT_FALSE(r.error().text.empty());
    }
  }
}

TEST_P(CodecTest, Crc32MatchesTheKnownValue) {
  const deflate::Codec& c = *GetParam();
  EXPECT_EQ(c.crc32(0, "123456789"), 0xCBF43926u);
  EXPECT_EQ(c.crc32(c.crc32(0, "12345"), "6789"), 0xCBF43926u);
  EXPECT_EQ(c.crc32(0, ""), 0u);
}

// ------------------------------------------------------------ other tools

const char* kPythonArchives = R"PY(
import io, sys, zipfile, warnings
warnings.simplefilter("ignore")
out = sys.argv[1]

with zipfile.ZipFile(out + "/plain.zip", "w") as z:
    z.comment = b"archive comment"
    zi = zipfile.ZipInfo("stored.txt", (2020, 5, 17, 10, 30, 42))
    zi.compress_type = zipfile.ZIP_STORED
    z.writestr(zi, b"hello stored")
    zi = zipfile.ZipInfo("dir/deflated.txt", (2001, 2, 3, 4, 5, 6))
    zi.compress_type = zipfile.ZIP_DEFLATED
    zi.comment = b"entry comment"
    zi.external_attr = 0o644 << 16
    z.writestr(zi, b"deflate me " * 1000)
    z.writestr("empty.bin", b"")
    z.mkdir("folder")
    z.writestr("dup.txt", b"first")
    z.writestr("dup.txt", b"second")
    z.writestr("\u00fcn\u00efcode.txt", b"utf8 name")

class Pipe(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)

with open(out + "/streamed.zip", "wb") as f:
    with zipfile.ZipFile(Pipe(f), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("a.txt", b"streamed " * 300)
        z.writestr("b.bin", bytes(range(256)) * 10)

with zipfile.ZipFile(out + "/many.zip", "w") as z:
    for i in range(65600):
        z.writestr("e%d" % i, b"")
    z.writestr("last.txt", b"the end")

with open(out + "/prefixed.zip", "wb") as f:
    f.write(b"#!/bin/sh\nexit 0\n" + b"\0" * 100)
    with zipfile.ZipFile(f, "a") as z:
        z.writestr("inside.txt", b"after a stub")
)PY";

class OtherTools : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    writeFile(*dir_ / "make.py", kPythonArchives);
    ASSERT_EQ(run("python3 " + shellQuote((*dir_ / "make.py").string()) + " " + shellQuote(dir_->path().string())), 0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static zip::Reader open(const std::string& name) {
    auto r = zip::Reader::open(share(readFile(*dir_ / name)));
    EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error().text);
    return r ? *r : zip::Reader();
  }
  static TempDir* dir_;
};
TempDir* OtherTools::dir_ = nullptr;

TEST_F(OtherTools, PythonArchiveGivesEveryFieldAndEntry) {
  zip::Reader r = open("plain.zip");
  EXPECT_EQ(r.comment(), "archive comment");
  auto all = readAll(r);
  std::vector<std::pair<std::string, std::string>> want = {
      {"stored.txt", "hello stored"},
      {"dir/deflated.txt",
       [] {
         std::string s;
         for (int i = 0; i < 1000; ++i) s += "deflate me ";
         return s;
       }()},
      {"empty.bin", ""},
      {"folder/", ""},
      {"dup.txt", "first"},
      {"dup.txt", "second"},
      {"\xc3\xbcn\xc3\xaf"
       "code.txt",
       "utf8 name"},
  };
  EXPECT_EQ(all, want);
  const auto& e = r.entries();
  EXPECT_EQ(e[0].method, zip::kStore);
  EXPECT_EQ(e[0].modDate, zip::dosTime(2020, 5, 17, 10, 30, 42).date);
  EXPECT_EQ(e[0].modTime, zip::dosTime(2020, 5, 17, 10, 30, 42).time);
  EXPECT_EQ(e[1].method, zip::kDeflate);
  EXPECT_EQ(e[1].comment, "entry comment");
  EXPECT_EQ(e[1].externalAttr, 0644u << 16);
  EXPECT_EQ(e[1].uncompressedSize, 11000u);
  EXPECT_LT(e[1].compressedSize, 200u);
  EXPECT_TRUE(e[3].isDir());
  EXPECT_TRUE(e[6].flags & zip::kFlagUtf8);
  EXPECT_EQ(e[4].localHeaderOffset < e[5].localHeaderOffset, true);
}

TEST_F(OtherTools, PythonStreamedArchiveWithDataDescriptors) {
  zip::Reader r = open("streamed.zip");
  ASSERT_EQ(r.entries().size(), 2u);
  EXPECT_TRUE(r.entries()[0].flags & zip::kFlagDataDescriptor);
  std::string b;
  for (int i = 0; i < 10; ++i)
    for (int c = 0; c < 256; ++c) b.push_back(static_cast<char>(c));
  auto all = readAll(r);
  EXPECT_EQ(all[1].second, b);
  EXPECT_EQ(all[0].second.size(), 9u * 300);
}

TEST_F(OtherTools, PythonZip64DirectoryOfSeventyThousandEntries) {
  zip::Reader r = open("many.zip");
  EXPECT_TRUE(r.zip64());
  ASSERT_EQ(r.entries().size(), 65601u);
  EXPECT_EQ(r.entries()[65599].name, "e65599");
  EXPECT_EQ(*r.read(r.entries().back()), "the end");
}

TEST_F(OtherTools, ArchiveBehindAStub) {
  zip::Reader r = open("prefixed.zip");
  ASSERT_EQ(r.entries().size(), 1u);
  EXPECT_EQ(*r.read(r.entries()[0]), "after a stub");
}

TEST_F(OtherTools, InfoZipArchivesFromFilesAndFromAPipe) {
  const auto& d = dir_->path();
  writeFile(d / "tree/a.txt", someText(20000, 5));
  writeFile(d / "tree/sub/b.bin", randomBytes(3000, 6));
  writeFile(d / "tree/sub/empty", "");
  ASSERT_EQ(run("cd " + shellQuote((d / "tree").string()) + " && zip -q -r -X ../info.zip a.txt sub"), 0);
  zip::Reader r = open("info.zip");
  std::map<std::string, std::string> got;
  for (auto& [n, b] : readAll(r)) got[n] = b;
  EXPECT_EQ(got["a.txt"], someText(20000, 5));
  EXPECT_EQ(got["sub/b.bin"], randomBytes(3000, 6));
  EXPECT_EQ(got["sub/empty"], "");
  EXPECT_TRUE(got.contains("sub/"));

  // Streaming from stdin to a pipe: ZIP64 local headers and data descriptors.
  ASSERT_EQ(run("cd " + shellQuote(d.string()) + " && cat tree/a.txt | zip -q - - | cat > piped.zip"), 0);
  zip::Reader p = open("piped.zip");
  ASSERT_EQ(p.entries().size(), 1u);
  EXPECT_TRUE(p.entries()[0].flags & zip::kFlagDataDescriptor);
  EXPECT_EQ(*p.read(p.entries()[0]), someText(20000, 5));
}

// ------------------------------------------------------------ writer

class WriterTest : public ::testing::TestWithParam<const deflate::Codec*> {};
INSTANTIATE_TEST_SUITE_P(Codecs, WriterTest, ::testing::ValuesIn(codecs()),
                         [](const auto& info) { return std::string(info.param->name()); });

TEST_P(WriterTest, WritesWhatPythonAndUnzipAccept) {
  TempDir dir;
  for (bool force64 : {false, true}) {
    zip::WriterOptions opt;
    opt.codec = GetParam();
    opt.forceZip64 = force64;
    zip::Writer w(opt);
    zip::FileHeader h;
    h.name = "assets/x/deflated.json";
    h.method = zip::kDeflate;
    h.comment = "c1";
    auto t = zip::dosTime(2024, 2, 29, 13, 14, 16);
    h.modTime = t.time;
    h.modDate = t.date;
    h.modified = 1709212456;
    ASSERT_TRUE(w.add(h, someText(50000, 9)));
    h = {};
    h.name = "stored.png";
    h.method = zip::kStore;
    h.externalAttr = 0100644u << 16;
    h.versionMadeBy = 0x031e;
    ASSERT_TRUE(w.add(h, randomBytes(4000, 10)));
    h = {};
    h.name = "dir/";
    h.method = zip::kStore;
    ASSERT_TRUE(w.add(h, ""));
    w.setComment("made here");
    auto image = w.finish();
    ASSERT_TRUE(image);
    auto path = dir / (force64 ? "ours64.zip" : "ours.zip");
    writeFile(path, *image);

    EXPECT_EQ(run("unzip -tqq " + shellQuote(path.string())), 0);
    std::string check =
        "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
        "assert z.comment==b'made here'\n"
        "i=z.getinfo('assets/x/deflated.json')\nassert i.date_time==(2024,2,29,13,14,16),i.date_time\n"
        "assert i.comment==b'c1'\nassert z.getinfo('stored.png').compress_type==0\n"
        "assert len(z.read('stored.png'))==4000\n";
    writeFile(dir / "check.py", check);
    EXPECT_EQ(run("python3 " + shellQuote((dir / "check.py").string()) + " " + shellQuote(path.string())), 0);

    auto r = zip::Reader::open(share(*image));
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->zip64(), force64);
    ASSERT_EQ(r->entries().size(), 3u);
    const zip::Entry& e = r->entries()[0];
    EXPECT_EQ(*r->read(e), someText(50000, 9));
    EXPECT_EQ(zip::extendedModTime(e.extra), 1709212456);
    EXPECT_EQ(e.modDate, t.date);
    EXPECT_EQ(r->entries()[1].externalAttr, 0100644u << 16);
    EXPECT_EQ(r->entries()[1].versionMadeBy, 0x031e);
    EXPECT_EQ(r->entries()[1].compressedSize, 4000u);
    EXPECT_EQ(r->comment(), "made here");
  }
}

TEST(Writer, SeventyThousandEntriesNeedZip64) {
  zip::Writer w;
  zip::FileHeader h;
  h.method = zip::kStore;
  for (int i = 0; i < 70000; ++i) {
    h.name = "f" + std::to_string(i);
    ASSERT_TRUE(w.add(h, ""));
  }
  auto image = w.finish();
  ASSERT_TRUE(image);
  auto r = zip::Reader::open(share(*image));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->zip64());
  EXPECT_EQ(r->entries().size(), 70000u);
  TempDir dir;
  writeFile(dir / "big.zip", *image);
  EXPECT_EQ(run("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); assert len(z.infolist())==70000\" " +
                shellQuote((dir / "big.zip").string())),
            0);
}

TEST(Writer, RawCopyKeepsHeadersExtraFieldsAndCompressedBytes) {
  TempDir dir;
  // Info-ZIP writes local and central extra fields that differ (times, uid).
  writeFile(dir / "t/a.txt", someText(9000, 11));
  writeFile(dir / "t/b.txt", "short");
  ASSERT_EQ(run("cd " + shellQuote((dir / "t").string()) + " && zip -q ../src.zip a.txt b.txt"), 0);
  ASSERT_EQ(run("cd " + shellQuote(dir.path().string()) + " && cat t/a.txt | zip -q - - | cat > piped.zip"), 0);
  for (const char* name : {"src.zip", "piped.zip"}) {
    auto src = zip::Reader::open(share(readFile(dir / name)));
    ASSERT_TRUE(src);
    zip::Writer w;
    for (const zip::Entry& e : src->entries()) ASSERT_TRUE(w.copy(*src, e));
    auto image = w.finish();
    ASSERT_TRUE(image);
    auto out = zip::Reader::open(share(*image));
    ASSERT_TRUE(out) << out.error().text;
    ASSERT_EQ(out->entries().size(), src->entries().size());
    for (std::size_t i = 0; i < out->entries().size(); ++i) {
      const zip::Entry& a = src->entries()[i];
      const zip::Entry& b = out->entries()[i];
      EXPECT_EQ(a.name, b.name);
      EXPECT_EQ(a.method, b.method);
      EXPECT_EQ(a.crc32, b.crc32);
      EXPECT_EQ(a.flags, b.flags);
      EXPECT_EQ(a.modTime, b.modTime);
      EXPECT_EQ(a.modDate, b.modDate);
      EXPECT_EQ(a.externalAttr, b.externalAttr);
      EXPECT_EQ(a.versionMadeBy, b.versionMadeBy);
      EXPECT_EQ(zip::removeExtraBlock(a.extra, zip::kExtraZip64), zip::removeExtraBlock(b.extra, zip::kExtraZip64));
      EXPECT_EQ(src->raw(a)->data, out->raw(b)->data);
      EXPECT_EQ(zip::removeExtraBlock(src->raw(a)->localExtra, zip::kExtraZip64),
                zip::removeExtraBlock(out->raw(b)->localExtra, zip::kExtraZip64));
      EXPECT_EQ(*src->read(a), *out->read(b));
    }
    writeFile(dir / "copy.zip", *image);
    EXPECT_EQ(run("unzip -tqq " + shellQuote((dir / "copy.zip").string())), 0) << name;
  }
}

// Borrowing leaves copied data in the source; the bytes are the same as a
// plain copy, also with new entries and data descriptors between them.
TEST(Writer, BorrowedCopiesMakeTheSameArchive) {
  TempDir dir;
  writeFile(dir / "t/a.txt", someText(9000, 11));
  writeFile(dir / "t/b.txt", "short");
  writeFile(dir / "t/c.txt", someText(70000, 5));
  ASSERT_EQ(run("cd " + shellQuote((dir / "t").string()) + " && zip -q ../src.zip a.txt b.txt c.txt"), 0);
  ASSERT_EQ(run("cd " + shellQuote(dir.path().string()) + " && cat t/c.txt | zip -q - - | cat > piped.zip"), 0);
  for (const char* name : {"src.zip", "piped.zip"}) {
    auto src = zip::Reader::open(share(readFile(dir / name)));
    ASSERT_TRUE(src);
    auto build = [&](std::size_t borrowFrom) {
      zip::Writer w(zip::WriterOptions{.borrowFrom = borrowFrom});
      zip::FileHeader fresh;
      fresh.name = "fresh.txt";
      fresh.method = zip::kDeflate;
      EXPECT_TRUE(w.add(fresh, someText(5000, 3)));
      for (const zip::Entry& e : src->entries()) EXPECT_TRUE(w.copy(*src, e));
      fresh.name = "last.txt";
      EXPECT_TRUE(w.add(fresh, "tail"));
      w.setComment("note");
      return w.finishChain();
    };
    auto plain = build(0);
    auto borrowed = build(100);
    ASSERT_TRUE(plain && borrowed);
    EXPECT_FALSE(plain->borrows());
    EXPECT_TRUE(borrowed->borrows()) << name;
    EXPECT_EQ(borrowed->size(), plain->size());
    EXPECT_EQ(borrowed->joined(), plain->joined()) << name;
    auto out = zip::Reader::open(share(borrowed->joined()));
    ASSERT_TRUE(out) << out.error().text;
    EXPECT_EQ(out->entries().size(), src->entries().size() + 2);
    for (const zip::Entry& e : out->entries()) EXPECT_TRUE(out->read(e)) << e.name;
  }
}

TEST(Writer, RefusesWhatTheFormatCannotHold) {
  zip::Writer w;
  zip::FileHeader h;
  h.name = std::string(70000, 'n');
  EXPECT_FALSE(w.add(h, "x"));
  h.name = "ok";
  h.method = 12;
  EXPECT_FALSE(w.add(h, "x"));
  h.method = zip::kStore;
  h.compressedSize = 3;
  EXPECT_FALSE(w.addRaw(h, "four", ""));
}

TEST(Zip, DosTimeAndExtraFieldHelpers) {
  auto t = zip::dosTime(2025, 3, 9, 14, 5, 7);
  EXPECT_EQ(t.date, ((2025 - 1980) << 9) | (3 << 5) | 9);
  EXPECT_EQ(t.time, (14 << 11) | (5 << 5) | 3);
  EXPECT_EQ(zip::dosTime(1970, 1, 1, 0, 0, 0).date, zip::kDosEpochDate);
  std::string extra(
      "\x55\x54\x05\x00\x01\x10\x20\x30\x40"
      "\xaa\xbb\x01\x00\x07",
      14);
  EXPECT_EQ(zip::extendedModTime(extra), 0x40302010);
  EXPECT_EQ(zip::removeExtraBlock(extra, zip::kExtraTimestamp), std::string("\xaa\xbb\x01\x00\x07", 5));
  EXPECT_EQ(zip::extendedModTime(std::string("\x55\x54\x05\x00\x01\x10", 6)), std::nullopt);
  auto empty = zip::Reader::open(share(zip::emptyArchive()));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->entries().empty());
}

// ------------------------------------------------------------ bad input

// Offsets into a one-entry archive made by our writer, for targeted damage.
struct Layout {
  std::string image;
  std::size_t central;  // start of the central directory record
  std::size_t end;      // start of the end record
};

Layout oneEntry(std::uint16_t method, std::string_view data) {
  zip::Writer w;
  zip::FileHeader h;
  h.name = "entry.bin";
  h.method = method;
  EXPECT_TRUE(w.add(h, data));
  Layout l;
  l.image = *w.finish();
  l.end = l.image.size() - 22;
  l.central = l.image.rfind("PK\x01\x02");
  return l;
}

void put32At(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
void put16At(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v & 0xff);
  s[at + 1] = static_cast<char>(v >> 8);
}

TEST(ZipBadInput, OpeningFailsWithAReason) {
  Layout l = oneEntry(zip::kDeflate, someText(4000, 12));
  struct Case {
    const char* what;
    std::string bytes;
    const char* mentions;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", "", "end-of-directory"});
  cases.push_back({"three bytes", "PK!", "end-of-directory"});
  cases.push_back({"not a zip", std::string(5000, 'x'), "end-of-directory"});
  cases.push_back({"cut in the end record", l.image.substr(0, l.image.size() - 5), "end-of-directory"});
  cases.push_back({"cut inside the directory", l.image.substr(0, l.central + 10) + l.image.substr(l.end), "outside"});
  std::string s = l.image;
  put32At(s, l.end + 16, 0x7fffffff);  // directory offset beyond the data
  cases.push_back({"directory offset outside", s, "outside"});
  s = l.image;
  put32At(s, l.end + 12, 0x7fffffff);  // directory size beyond the data
  cases.push_back({"directory size outside", s, "outside"});
  s = l.image;
  put16At(s, l.end + 10, 40000);  // claims 40,000 entries
  put16At(s, l.end + 8, 40000);
  cases.push_back({"absurd entry count", s, "entries"});
  s = l.image;
  put16At(s, l.central + 28, 0xff00);  // name runs past the directory
  cases.push_back({"name past the directory", s, "truncated"});
  s = l.image;
  put32At(s, l.central + 24, 0xffffffff);  // ZIP64 size without its block
  cases.push_back({"ZIP64 marker without block", s, "ZIP64"});
  s = l.image;
  put16At(s, l.end + 10, 0xffff);  // ZIP64 marker without records
  s.insert(l.end, std::string("PK\x06\x07") + std::string(16, '\0'));
  cases.push_back({"ZIP64 locator pointing nowhere", s, "ZIP64"});
  for (const Case& c : cases) {
    auto r = zip::Reader::open(share(c.bytes));
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.error().text.find(c.mentions), std::string::npos) << c.what << ": " << r.error().text;
  }
}

TEST(ZipBadInput, ReadingFailsWithAReason) {
  std::string text = someText(4000, 13);
  struct Case {
    const char* what;
    std::uint16_t method;
    std::function<void(Layout&)> damage;
    const char* mentions;
  };
  const Case cases[] = {
      {"wrong CRC", zip::kDeflate, [](Layout& l) { l.image[l.central + 16] ^= 1; }, "checksum"},
      {"wrong CRC, stored", zip::kStore, [](Layout& l) { l.image[l.central + 16] ^= 1; }, "checksum"},
      {"unknown method", zip::kDeflate, [](Layout& l) { put16At(l.image, l.central + 10, 99); }, "method 99"},
      {"encrypted", zip::kDeflate, [](Layout& l) { put16At(l.image, l.central + 8, 1); }, "encrypted"},
      {"zip bomb", zip::kDeflate, [](Layout& l) { put32At(l.image, l.central + 24, 0xfffffff0); }, "too large"},
      {"impossible ratio", zip::kDeflate, [](Layout& l) { put32At(l.image, l.central + 24, 200u << 20); },
       "impossible"},
      {"size one short", zip::kDeflate, [](Layout& l) { put32At(l.image, l.central + 24, 3999); }, "larger"},
      {"size one long", zip::kDeflate, [](Layout& l) { put32At(l.image, l.central + 24, 4001); }, "shorter"},
      {"stored sizes differ", zip::kStore, [](Layout& l) { put32At(l.image, l.central + 24, 3999); }, "sizes"},
      {"compressed size past the end", zip::kDeflate, [](Layout& l) { put32At(l.image, l.central + 20, 0x00ffffff); },
       "past the end"},
      {"local header outside", zip::kDeflate, [](Layout& l) { put32At(l.image, l.central + 42, 0x7fffffff); },
       "outside"},
      {"bad local signature", zip::kDeflate, [](Layout& l) { l.image[0] = 'X'; }, "signature"},
      {"corrupt deflate data", zip::kDeflate, [](Layout& l) { l.image[30 + 9] |= 0x06; }, "corrupt"},
      {"descriptor flag, no descriptor", zip::kStore,
       [](Layout& l) { put16At(l.image, l.central + 8, zip::kFlagDataDescriptor); }, "descriptor"},
  };
  for (const Case& c : cases) {
    Layout l = oneEntry(c.method, text);
    c.damage(l);
    auto opened = zip::Reader::open(share(l.image));
    ASSERT_TRUE(opened) << c.what << ": " << opened.error().text;
    auto read = opened->read(opened->entries()[0]);
    ASSERT_FALSE(read) << c.what;
    EXPECT_NE(read.error().text.find(c.mentions), std::string::npos) << c.what << ": " << read.error().text;
    EXPECT_NE(read.error().text.find("\"entry.bin\""), std::string::npos) << read.error().text;
  }
}

TEST(ZipBadInput, SmallerEntryCapRefusesBeforeAllocating) {
  Layout l = oneEntry(zip::kDeflate, std::string(100000, 'a'));
  zip::ReaderOptions opt;
  opt.maxEntrySize = 50000;
  auto r = zip::Reader::open(share(l.image), opt);
  ASSERT_TRUE(r);
  auto read = r->read(r->entries()[0]);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().text.find("too large"), std::string::npos);
}

// Every prefix and thousands of random damages: never a crash, and what
// opens either reads or fails with a message.
TEST(ZipBadInput, DamagedArchivesNeverCrash) {
  std::string good = testing::makeZip(
      {{"a.txt", someText(3000, 14)}, {"b/c.png", randomBytes(500, 15)}, {"d/", ""}, {"e.json", "{\"x\":1}"}});
  auto tryAll = [](const std::string& bytes) {
    auto r = zip::Reader::open(share(bytes));
    if (!r) {
      EXPECT_FALSE(r.error().text.empty());
      return;
    }
    for (const zip::Entry& e : r->entries()) {
      auto d = r->read(e);
      if (!d) {
        EXPECT_FALSE(d.error().text.empty());
      }
    }
  };
  for (std::size_t n = 0; n <= good.size(); ++n) tryAll(good.substr(0, n));
  std::mt19937 rng(42);
  for (int round = 0; round < 20000; ++round) {
    std::string s = good;
    int hits = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < hits; ++i) {
      std::size_t at = rng() % s.size();
      switch (rng() % 3) {
        case 0: s[at] = static_cast<char>(rng() & 0xff); break;
        case 1: s[at] = static_cast<char>(0xff); break;
        default: s.erase(at, 1 + rng() % 8); break;
      }
      if (s.empty()) break;
    }
    tryAll(s);
  }
}

// ------------------------------------------------------------ threads

TEST(ZipThreads, ManyThreadsReadOneReaderAtOnce) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 200; ++i) entries.emplace_back("f" + std::to_string(i), someText(2000 + i * 37, i));
  auto r = zip::Reader::open(share(testing::makeZip(entries)));
  ASSERT_TRUE(r);
  const zip::Reader& reader = *r;
  std::atomic<int> bad{0};
  std::vector<pelterra::Thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round)
        for (std::size_t i = 0; i < entries.size(); ++i) {
          std::size_t k = (i * 7 + static_cast<std::size_t>(t)) % entries.size();
          auto d = reader.read(reader.entries()[k]);
          if (!d || *d != entries[k].second) ++bad;
        }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace pelterra
