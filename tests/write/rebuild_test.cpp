/*
 * Builds small jars and folders, saves changes to them and checks the bytes that come out. The
 * BuildJar tests open an archive, rebuild it with a set of replacements and read the result back
 * with a second reader, comparing entries by index. The tests after them work on real files:
 * making a backup beside a file, writing through a temporary file and a rename, and updating a
 * pack folder whose old files are backed up first. Time matters to several of them, so the
 * process's time zone is set for the length of a test where a stamp is compared with fixed text.
 */
#include "write/rebuild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "files/helpers.h"
#include "opening/jar.h"
#include "opening/model_pack.h"
#include "opening/open.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "test_util.h"
#include "util/text.h"
#include "write/model_docs.h"

namespace pelterra {
namespace {

namespace fs = std::filesystem;
using testing::makePng;
using testing::makeZip;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Whole seconds, rounded down, so two calls around a build give bounds that a stamp in seconds can
// be compared with, both ends included.
std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A mod jar whose entries differ in every way a raw copy must keep: stored
// and deflated, an old time, an extra field, a comment, attributes, a
// directory written with a data descriptor, and an archive comment.
std::string variedJar() {
  // The order of the additions is relied on by index in the tests below: 0 is mods.toml, 1 the
  // directory, 2 a.png, 3 b.png and 4 Main.class. A new entry belongs at the end, or those indexes
  // must change too.
  zip::Writer w;
  // ASSERT_TRUE returns without a value, so it cannot stand in a function that returns a string.
  // Inside this lambda it can, but a failure leaves just the lambda and the building of the jar
  // goes on.
  auto add = [&w](zip::FileHeader h, std::string_view data) { ASSERT_TRUE(w.add(h, data)); };
  zip::FileHeader mods;
  mods.name = "META-INF/mods.toml";
  mods.method = zip::kStore;
  mods.modTime = 0x6000;
  mods.modDate = 0x4a21;
  add(mods, "[[mods]]\nmodId=\"m\"\n");

  // A directory as some tools write it: deflated empty data behind a descriptor.
  zip::FileHeader dir;
  dir.name = "assets/m/";
  dir.method = zip::kDeflate;
  dir.flags = zip::kFlagDataDescriptor;
  dir.externalAttr = 0x41ed0010;
  // Must match the two bytes handed to addRaw below, since a raw entry is described by its header
  // and not measured by compressing it.
  dir.compressedSize = 2;
  // The length is given because the second byte is zero: a string made from the literal alone
  // would end after the first byte.
  EXPECT_TRUE(w.addRaw(dir, std::string("\x03\x00", 2), ""));

  zip::FileHeader a;
  a.name = "assets/m/textures/a.png";
  a.comment = "first texture";
  // A time outside the DOS fields has to travel in an extra field, which gives this entry one to
  // be kept by a copy and dropped by a replacement.
  a.modified = 1600000000;
  a.modTime = 0x7b2d;
  a.modDate = 0x5131;
  a.externalAttr = 0x81a40000;
  a.versionMadeBy = 0x031e;
  add(a, makePng(8, 8, 1));

  zip::FileHeader b;
  b.name = "assets/m/textures/b.png";
  b.flags = zip::kFlagUtf8;
  add(b, makePng(8, 8, 2));

  zip::FileHeader cls;
  cls.name = "com/m/Main.class";
  cls.method = zip::kStore;
  // The hex escape ends at the hyphen, which is no hex digit. A letter from a to f in its place
  // would be read as part of the last byte.
  add(cls, "\xca\xfe\xba\xbe-class");
  w.setComment("archive comment");
  auto out = w.finish();
  EXPECT_TRUE(out);
  return *out;
}

std::shared_ptr<const Jar> open(const std::string& bytes) {
  auto jar = OpenJar("m.jar", bytes);
  // The text after << is evaluated when the check fails, so error() is not asked of a jar that
  // opened.
  EXPECT_TRUE(jar) << jar.error().text;
  return *jar;
}

// The bytes are copied into a shared string of their own, because callers pass temporaries such as
// joined() that end with the statement.
zip::Reader readerOf(const std::string& bytes) {
  auto r = zip::Reader::open(std::make_shared<const std::string>(bytes));
  EXPECT_TRUE(r) << r.error().text;
  return *r;
}

// Same central header fields, same local extra field, same stored bytes.
void expectIdentical(const zip::Reader& ra, const zip::Entry& a, const zip::Reader& rb, const zip::Entry& b) {
  // Puts the entry's name into each failure message below; callers run this in a loop, where the
  // line number alone would not tell which entry differs.
  SCOPED_TRACE(a.name);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.comment, b.comment);
  EXPECT_EQ(a.extra, b.extra);
  EXPECT_EQ(a.versionMadeBy, b.versionMadeBy);
  EXPECT_EQ(a.versionNeeded, b.versionNeeded);
  EXPECT_EQ(a.flags, b.flags);
  EXPECT_EQ(a.method, b.method);
  EXPECT_EQ(a.modTime, b.modTime);
  EXPECT_EQ(a.modDate, b.modDate);
  EXPECT_EQ(a.crc32, b.crc32);
  EXPECT_EQ(a.compressedSize, b.compressedSize);
  EXPECT_EQ(a.uncompressedSize, b.uncompressedSize);
  EXPECT_EQ(a.internalAttr, b.internalAttr);
  // The offset of the local header is left out of the comparison on purpose of the format: it
  // depends on the size of what comes before, so it may change for an entry that was copied
  // exactly.
  EXPECT_EQ(a.externalAttr, b.externalAttr);
  // Compares the bytes as stored, before any inflating. Two entries that inflate to the same data
  // but were compressed differently would fail here, which is what tells a raw copy from a
  // recompressed one.
  auto rawA = ra.raw(a), rawB = rb.raw(b);
  ASSERT_TRUE(rawA && rawB);
  EXPECT_EQ(rawA->data, rawB->data);
  // A zip entry has an extra field in its local header as well as the central one compared above,
  // and the two may differ, so each needs its own check.
  EXPECT_EQ(rawA->localExtra, rawB->localExtra);
}

// Has a second zip implementation test the archive, so a mistake shared by the project's own
// writer and reader does not go unnoticed. The exit status must be 0; unzip uses other values for
// warnings as well as errors.
void expectUnzipAccepts(const std::string& bytes) {
#ifdef _WIN32
  (void)bytes;  // no unzip on Windows; the Linux run checks the same bytes
  return;
#endif
  TempDir dir;
  writeFile(dir / "out.jar", bytes);
  EXPECT_EQ(testing::run("unzip -tqq " + testing::shellQuote((dir / "out.jar").string()) + " >/dev/null"), 0);
}

TEST(BuildJar, WithoutReplacementsEveryEntryIsCopiedAsItWas) {
  const std::string image = variedJar();
  auto jar = open(image);
  auto built = BuildJar(*jar, {});
  ASSERT_TRUE(built) << built.error().text;
  EXPECT_EQ(built->replaced, 0);
  zip::Reader in = readerOf(image), out = readerOf(built->bytes.joined());
  ASSERT_EQ(out.entries().size(), in.entries().size());
  // Pairing by index also checks the order: an entry that moved would meet another name in
  // expectIdentical. The size check above keeps the index within both lists.
  for (std::size_t i = 0; i < in.entries().size(); ++i) {
    const zip::Entry& e = in.entries()[i];
    // Directories are rewritten rather than copied, so they would differ in method, flags and
    // sizes; the next test covers them.
    if (e.isDir()) continue;
    expectIdentical(in, e, out, out.entries()[i]);
  }
  EXPECT_EQ(out.comment(), "");  // the archive comment stays behind
  expectUnzipAccepts(built->bytes.joined());
}

TEST(BuildJar, DirectoriesAreStoredWithoutDataOrDescriptor) {
  auto jar = open(variedJar());
  auto built = BuildJar(*jar, {});
  ASSERT_TRUE(built);
  zip::Reader out = readerOf(built->bytes.joined());
  const zip::Entry& dir = out.entries()[1];
  ASSERT_EQ(dir.name, "assets/m/");
  EXPECT_EQ(dir.method, zip::kStore);
  // The input sets this flag. With no data there is nothing for a descriptor to follow, so sizes
  // and checksum stand in the header as zeros.
  EXPECT_EQ(dir.flags & zip::kFlagDataDescriptor, 0);
  EXPECT_EQ(dir.compressedSize, 0u);
  EXPECT_EQ(dir.uncompressedSize, 0u);
  EXPECT_EQ(dir.crc32, 0u);
  // Attributes are carried over even though the rest of the directory's header is written anew.
  EXPECT_EQ(dir.externalAttr, 0x41ed0010u);
  EXPECT_EQ(out.raw(dir)->data, "");
}

TEST(BuildJar, OneReplacedTextureChangesOnlyThatEntry) {
  const std::string image = variedJar();
  auto jar = open(image);
  const std::string fresh = makePng(16, 16, 9);
  // The build takes the current time itself, so the test can't know the exact second. It takes the
  // clock on both sides and later expects the stamp to lie between the two.
  const std::int64_t before = unixNow();
  auto built = BuildJar(*jar, {{"assets/m/textures/a.png", fresh}});
  const std::int64_t after = unixNow();
  ASSERT_TRUE(built) << built.error().text;
  EXPECT_EQ(built->replaced, 1);
  zip::Reader in = readerOf(image), out = readerOf(built->bytes.joined());
  ASSERT_EQ(out.entries().size(), in.entries().size());
  for (std::size_t i = 0; i < in.entries().size(); ++i) {
    const zip::Entry& e = in.entries()[i];
    // The replaced entry is checked field by field after the loop, and the directory is skipped
    // because it is normalised in any build.
    if (e.isDir() || e.name == "assets/m/textures/a.png") continue;
    expectIdentical(in, e, out, out.entries()[i]);
  }
  const zip::Entry& old = in.entries()[2];
  const zip::Entry& now = out.entries()[2];
  ASSERT_EQ(now.name, "assets/m/textures/a.png");
  EXPECT_EQ(*out.read(now), fresh);
  // The replacement is compressed, and what describes the file rather than its data (comment,
  // attributes, version made by) comes from the old entry.
  EXPECT_EQ(now.method, zip::kDeflate);
  EXPECT_EQ(now.comment, old.comment);
  EXPECT_EQ(now.externalAttr, old.externalAttr);
  EXPECT_EQ(now.versionMadeBy, old.versionMadeBy);
  // The old extra field is gone; only the new time stamp is there.
  auto stamp = zip::extendedModTime(now.extra);
  ASSERT_TRUE(stamp);
  EXPECT_GE(*stamp, before);
  EXPECT_LE(*stamp, after);
  // Nine bytes are exactly one extended time stamp: two for the id, two for the length, one for
  // the flags and four for the time. Anything left over from the old field would make it longer.
  EXPECT_EQ(now.extra.size(), 9u);
  // The DOS fields hold local time in steps of two seconds, so they can't be compared with the
  // stamp directly. The expected values are worked out from the stamp that was written, in the
  // same time zone.
  platform::LocalTime t = platform::localTime(*stamp);
  zip::DosTime dos = zip::dosTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
  EXPECT_EQ(now.modTime, dos.time);
  EXPECT_EQ(now.modDate, dos.date);
  expectUnzipAccepts(built->bytes.joined());
}

TEST(BuildJar, VirtualEntriesAreNeverWritten) {
  // Virtual entries are filed while the record is built, before hand-over.
  auto opened = buildJarRecord("m.jar", SharedBytes::of(variedJar()));
  ASSERT_TRUE(opened) << opened.error().text;
  // A jar that can still be changed is needed for addVirtual; the open() helper above gives a
  // pointer to const.
  std::shared_ptr<Jar> jar = *opened;
  addVirtual(*jar, "assets/m/textures/virtual.png", makePng(4, 4));
  // A virtual entry shadowing a zip entry does not reach the archive either.
  addVirtual(*jar, "assets/m/textures/b.png", makePng(4, 4, 5));

  auto onlyVirtual = BuildJar(*jar, {{"assets/m/textures/virtual.png", makePng(4, 4, 7)}});
  ASSERT_TRUE(onlyVirtual);
  // Alone, a replacement for a virtual path counts as nothing, because it matches no entry in the
  // archive. In the next build the same path stands beside a real one and is counted.
  EXPECT_EQ(onlyVirtual->replaced, 0);

  auto mixed = BuildJar(
      *jar, {{"assets/m/textures/virtual.png", makePng(4, 4, 7)}, {"assets/m/textures/a.png", makePng(4, 4, 8)}});
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->replaced, 2);  // the user's count, not the entries touched
  zip::Reader out = readerOf(mixed->bytes.joined());
  std::vector<std::string> names;
  for (const auto& e : out.entries()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"META-INF/mods.toml", "assets/m/", "assets/m/textures/a.png",
                                             "assets/m/textures/b.png", "com/m/Main.class"}));
  // Entry 3 still has the 8 by 8 image from the zip and not the 4 by 4 one filed under the same
  // name, so the copy is taken from the archive and not looked up by path.
  EXPECT_EQ(*out.read(out.entries()[3]), makePng(8, 8, 2));
}

TEST(BuildJar, BlockbenchFilesAreNotReplacedVerbatim) {
  // The extension is written in mixed case, so a comparison with the lower-case form alone would
  // miss it.
  std::string image = testing::makeZip({{"assets/m/textures/a.png", makePng(4, 4)}, {"assets/m/x.BBModel", "{}"}});
  auto jar = open(image);
  auto built = BuildJar(*jar, {{"assets/m/x.BBModel", "not a document"}});
  ASSERT_TRUE(built);
  // The replacement is passed over without an error: the build succeeds, counts 0 and keeps the
  // old document.
  EXPECT_EQ(built->replaced, 0);
  zip::Reader out = readerOf(built->bytes.joined());
  EXPECT_EQ(*out.read(out.entries()[1]), "{}");
}

TEST(BuildJar, ATextureOfAnInnerBlockbenchModelRewritesOnlyItsDocument) {
  const std::string image = testing::makeZip({{"assets/m/textures/a.png", makePng(4, 4)},
                                              {"assets/m/models/wolf.bbmodel", testing::bbmodelDoc(makePng(16, 16, 1))},
                                              {"z.txt", "after"}});
  auto jar = open(image);
  // Opening the jar must have found the model inside it; without that the next line has no first
  // element to read.
  ASSERT_EQ(jar->bbInner.size(), 1u);
  // The texture lives inside the document and has no zip entry. Its path is made when the jar is
  // opened, so it is taken from the model's table instead of being spelled out here.
  const std::string texture = jar->bbInner[0]->texPaths.begin()->first;
  const std::string fresh = makePng(16, 16, 2);
  auto built = BuildJar(*jar, {{texture, fresh}});
  ASSERT_TRUE(built) << built.error().text;
  EXPECT_EQ(built->replaced, 1);
  zip::Reader in = readerOf(image), out = readerOf(built->bytes.joined());
  ASSERT_EQ(out.entries().size(), 3u);  // the virtual texture is not added
  expectIdentical(in, in.entries()[0], out, out.entries()[0]);
  expectIdentical(in, in.entries()[2], out, out.entries()[2]);
  EXPECT_EQ(out.entries()[1].name, "assets/m/models/wolf.bbmodel");
  // The new image has to be read out of the rewritten document, as the entry itself is the model
  // and not a PNG.
  EXPECT_EQ(testing::embeddedPng(*out.read(out.entries()[1])), fresh);
}

TEST(BuildJar, AnEntryThatCannotBeCopiedFailsTheBuild) {
  std::string image = testing::makeZip({{"assets/m/textures/a.png", makePng(4, 4)}, {"b.txt", "bee"}});
  auto jar = open(image);
  // Break the second entry's local header where the central directory points.
  const zip::Entry& b = jar->zr.entries()[1];
  std::string broken = image;
  // Overwrites the first byte of the local header's signature. The size stays the same, so the
  // offsets in the central directory still point where they did.
  broken[b.localHeaderOffset] = 'X';
  auto reopened = OpenJar("m.jar", broken);
  // Opening still succeeds, since the listing comes from the intact central directory. The damage
  // shows when the build goes to copy the entry.
  ASSERT_TRUE(reopened) << reopened.error().text;
  auto built = BuildJar(**reopened, {});
  ASSERT_FALSE(built);
  // The message starts with the step and the entry's name, followed by the reader's own reason.
  EXPECT_TRUE(built.error().text.starts_with("copy b.txt: ")) << built.error().text;
}

// Sets the process's time zone for the life of the object.
class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    // The value is copied at once, because the pointer from getenv may no longer hold once the
    // environment is changed.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    testutil::setEnv("TZ", tz);
    // Makes the C runtime read TZ again; setting the variable alone need not change the results of
    // local time functions.
    tzset();
  }
  ~TimeZone() {
    testutil::setEnv("TZ", saved_);
    tzset();
  }

 private:
  // Empty when TZ was not set before, which is not the same as being set to an empty string.
  std::optional<std::string> saved_;
};

TEST(BackupStamp, LocalDateAndTime) {
  {
    // The inner block ends this object before the next zone is set, so the two don't overlap and
    // each restores what it found.
    TimeZone utc("UTC");
    EXPECT_EQ(backupStamp(1741529107), "20250309-140507");
  }
#ifdef _WIN32
  // The C runtime of Windows reads no zone names from TZ, only offsets.
  TimeZone berlin("CET-1");
#else
  TimeZone berlin("Europe/Berlin");
#endif
  // The same instant as above, one hour later on the clock: 9 March is before summer time starts,
  // so Berlin is at UTC+1. The Windows zone has a minus sign because TZ counts hours west of UTC.
  EXPECT_EQ(backupStamp(1741529107), "20250309-150507");
}

TEST(MakeBackup, FirstBakThenStamped) {
  TempDir dir;
  const fs::path mod = dir / "mod.jar";
  writeFile(mod, "version one");
  // With no backup yet, the plain name with .bak is used. The function returns the path it wrote.
  EXPECT_EQ(makeBackup(mod.string()), (dir / "mod.jar.bak").string());
  EXPECT_EQ(readFile(dir / "mod.jar.bak"), "version one");

  writeFile(mod, "version two");
  std::string second = makeBackup(mod.string());
  const std::string prefix = (dir / "mod.jar.").string();
  ASSERT_TRUE(second.starts_with(prefix)) << second;
  // What is left after "mod.jar." has the form 20250309-140507.bak. The clock is real here, so the
  // test checks the shape and not the value.
  std::string stamp = second.substr(prefix.size());
  ASSERT_TRUE(stamp.ends_with(".bak")) << second;
  // Cuts off the four characters of ".bak", leaving eight digits, a hyphen and six digits: 15
  // characters, with the hyphen at index 8.
  stamp.resize(stamp.size() - 4);
  ASSERT_EQ(stamp.size(), 15u) << stamp;
  for (std::size_t i = 0; i < stamp.size(); ++i)
    EXPECT_TRUE(i == 8 ? stamp[i] == '-' : std::isdigit(stamp[i])) << stamp;
  EXPECT_EQ(readFile(second), "version two");
  EXPECT_EQ(readFile(dir / "mod.jar.bak"), "version one");  // the first is kept
#ifndef _WIN32                                              // Windows files have no Unix permission bits
  // The expected bits are 0644. Masking with all leaves out the set-user, set-group and sticky
  // bits.
  EXPECT_EQ(fs::status(second).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
#endif
}

TEST(MakeBackup, NothingToCopyGivesEmpty) {
  TempDir dir;
  // A missing source is answered with an empty path and not an error, and no empty backup is left
  // behind.
  EXPECT_EQ(makeBackup((dir / "missing.jar").string()), "");
  EXPECT_FALSE(fs::exists(dir / "missing.jar.bak"));
  // A backup that cannot be written: a folder is in the way.
  writeFile(dir / "x.jar", "x");
  fs::create_directories(dir / "x.jar.bak");
  std::string b = makeBackup((dir / "x.jar").string());
  // The stamped name is free, so the copy goes there instead.
  EXPECT_FALSE(b.empty());
  fs::create_directories(dir / "y");
  // The source is a folder this time, which is not copied either.
  EXPECT_EQ(makeBackup((dir / "y").string()), "");
}

TEST(WriteThroughTemp, ReplacesTheTargetWhole) {
  TempDir dir;
  const fs::path target = dir / "mod.jar";
  // Longer than the new content on purpose: overwriting in place without cutting the file would
  // leave the old tail behind "new".
  writeFile(target, "old bytes that are longer than the new ones");
  ASSERT_TRUE(writeThroughTemp(target.string(), "new"));
  EXPECT_EQ(readFile(target), "new");
  EXPECT_FALSE(fs::exists(dir / "mod.jar.pttmp"));
  // The target need not exist beforehand; its folder must, as a later test shows.
  ASSERT_TRUE(writeThroughTemp((dir / "fresh.jar").string(), "fresh"));
  EXPECT_EQ(readFile(dir / "fresh.jar"), "fresh");
}

// A rebuilt jar points at the opened file's unchanged entries; written out,
// it is the same archive as its joined bytes.
TEST(WriteThroughTemp, ABuiltJarWrittenFromItsParts) {
  TempDir dir;
  std::string noise;
  std::uint32_t x = 12345;
  // A fixed generator gives the same noise in each run. Unsigned arithmetic wraps around, and the
  // top byte is taken because the low bits of such a generator repeat after few steps. Deflate can
  // hardly shrink the result, so the entry stays large.
  for (int i = 0; i < 200000; ++i) noise.push_back(static_cast<char>((x = x * 1103515245 + 12345) >> 24));
  const std::string image = makeZip({{"META-INF/mods.toml", "modId=\"m\"\n"},
                                     {"assets/m/textures/a.png", makePng(16, 16, 1)},
                                     {"assets/m/sounds/big.ogg", noise},
                                     {"assets/m/lang/en_us.json", "{}"}});
  auto jar = open(image);
  auto built = BuildJar(*jar, {{"assets/m/textures/a.png", makePng(16, 16, 2)}});
  ASSERT_TRUE(built) << built.error().text;
  // Confirms that the bytes do refer to the opened jar. If they were one buffer of their own, the
  // write below would not test joining parts.
  EXPECT_TRUE(built->bytes.borrows());
  const fs::path target = dir / "out.jar";
  ASSERT_TRUE(writeThroughTemp(target.string(), built->bytes));
  // Writing the parts one by one must give the same file as joining them in memory first.
  EXPECT_EQ(readFile(target), built->bytes.joined());
  zip::Reader out = readerOf(readFile(target));
  EXPECT_EQ(*out.read(out.entries()[2]), noise);
  expectUnzipAccepts(readFile(target));
}

TEST(WriteThroughTemp, FailedRenameRemovesTheTemporaryFile) {
  TempDir dir;
  // A non-empty folder at the target cannot be replaced by a file.
  const fs::path target = dir / "mod.jar";
  writeFile(target / "inside.txt", "keep");
  auto st = writeThroughTemp(target.string(), "new");
  ASSERT_FALSE(st);
  // The prefix names the step that failed: the temporary file had been written and just the last
  // move did not work.
  EXPECT_TRUE(st.error().text.starts_with("rename ")) << st.error().text;
  EXPECT_FALSE(fs::exists(dir / "mod.jar.pttmp"));
  EXPECT_EQ(readFile(target / "inside.txt"), "keep");
}

TEST(WriteThroughTemp, UnwritableFolderFailsAndLeavesTheTargetAlone) {
  TempDir dir;
  const fs::path folder = dir / "locked";
  writeFile(folder / "mod.jar", "original");
  // Takes away the right to create files in the folder. The file inside stays as it is, but the
  // temporary file beside it can't be made.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  // Root ignores folder permissions, and Windows these bits; a missing folder
  // fails the same way there.
#ifdef _WIN32
  const bool root = true;
#else
  const bool root = geteuid() == 0;
#endif
  // Root gets a target in a folder that was never created, so the write fails on either path.
  const fs::path target = root ? dir / "missing" / "mod.jar" : folder / "mod.jar";
  auto st = writeThroughTemp(target.string(), "new");
  // Restored before the first ASSERT, which would leave the test on failure with the folder still
  // locked.
  fs::permissions(folder, fs::perms::owner_all);
  ASSERT_FALSE(st);
  if (root) {
    EXPECT_EQ(st.error().text,
              "cannot write " + target.string() + ": the folder " + target.parent_path().string() + " does not exist");
  } else {
    // Each write has a temporary name of its own: "<target>.<unique>.pttmp".
    EXPECT_TRUE(st.error().text.starts_with("open " + target.string() + ".")) << st.error().text;
    EXPECT_NE(st.error().text.find(".pttmp: "), std::string::npos) << st.error().text;
  }
  // The folder is missing in the root case, and a directory_iterator on it would throw.
  if (fs::exists(target.parent_path()))
    for (const auto& e : fs::directory_iterator(target.parent_path()))
      EXPECT_FALSE(e.path().string().ends_with(".pttmp")) << e.path();
  EXPECT_EQ(readFile(folder / "mod.jar"), "original");
}

class WriteChangedFiles : public ::testing::Test {
 protected:
  // Backup folders are named by local time, so the zone is fixed for each test of this fixture.
  // With it kWhen gives the folder 20250309-140507.
  TimeZone utc{"UTC"};
  static constexpr std::int64_t kWhen = 1741529107;  // 2025-03-09 14:05:07 UTC
  TempDir dir;
  std::string folder() const { return dir.path().string(); }
};

TEST_F(WriteChangedFiles, BacksUpChangedFilesSkipsIdenticalOnesAndAddsNewOnes) {
  writeFile(dir / "guard" / "skin.png", "old skin");
  writeFile(dir / "guard" / "same.png", "same");
  // One file of each kind: changed, identical and new in folders that don't exist yet. Two are
  // written, and one of those has old bytes to back up.
  PackWrite w = writeChangedFiles(
      folder(), {{"guard/skin.png", "new skin"}, {"guard/same.png", "same"}, {"knight/deep/fresh.png", "fresh"}},
      kWhen);
  ASSERT_TRUE(w.status) << w.status.error().text;
  EXPECT_EQ(w.written, 2);
  const fs::path backup = dir / ".pelterra-backup" / "20250309-140507";
  EXPECT_EQ(w.backupFolder, backup.string());
  EXPECT_EQ(readFile(dir / "guard" / "skin.png"), "new skin");
  EXPECT_EQ(readFile(backup / "guard" / "skin.png"), "old skin");
  EXPECT_EQ(readFile(dir / "knight" / "deep" / "fresh.png"), "fresh");
  // A backup holds just what was replaced: the identical file was not touched, and the new one had
  // nothing to save.
  EXPECT_FALSE(fs::exists(backup / "guard" / "same.png"));
  EXPECT_FALSE(fs::exists(backup / "knight"));
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    EXPECT_FALSE(e.path().string().ends_with(".pttmp")) << e.path();
}

TEST_F(WriteChangedFiles, NothingToBackUpLeavesTheBackupFolderEmpty) {
  writeFile(dir / "a.png", "a");
  PackWrite w = writeChangedFiles(folder(), {{"a.png", "a"}, {"b.png", "b"}}, kWhen);
  ASSERT_TRUE(w.status);
  EXPECT_EQ(w.written, 1);
  // b.png is written but replaces nothing, so no backup path is reported and the folder isn't
  // created.
  EXPECT_EQ(w.backupFolder, "");
  EXPECT_FALSE(fs::exists(dir / ".pelterra-backup"));
}

TEST_F(WriteChangedFiles, UnsafePathsStopBeforeWriting) {
  TempDir outside;
  // The pack lies one level down, so that a path climbing out of it would land in dir, where the
  // test can look for it.
  const std::string inner = (dir / "pack").string();
  fs::create_directories(inner);
  // Covers a step up, an absolute path, a drive letter, and a path that goes down first: a/.. is
  // back in the pack, and the next .. leaves it.
  for (const char* bad : {"../escape.png", "/abs.png", "C:/x.png", "a/../../escape.png"}) {
    PackWrite w = writeChangedFiles(inner, {{bad, "evil"}}, kWhen);
    ASSERT_FALSE(w.status) << bad;
    EXPECT_EQ(w.status.error().text, "unsafe path " + quote(bad));
    EXPECT_EQ(w.written, 0);
  }
  EXPECT_FALSE(fs::exists(dir / "escape.png"));
  EXPECT_TRUE(fs::is_empty(inner));
}

TEST_F(WriteChangedFiles, BackupFailureStopsWithTheCountSoFar) {
  writeFile(dir / "b.png", "old b");
  // A plain file takes the name of the backup folder, so no folder can be created there.
  writeFile(dir / ".pelterra-backup", "a file where the backup folder goes");
  PackWrite w = writeChangedFiles(folder(), {{"a.png", "new a"}, {"b.png", "new b"}}, kWhen);
  ASSERT_FALSE(w.status);
  EXPECT_TRUE(w.status.error().text.starts_with("could not back up b.png: ")) << w.status.error().text;
  // a.png comes first and is new, so it needs no backup and is written. b.png has old bytes to
  // save, and the run ends there.
  EXPECT_EQ(w.written, 1);
  EXPECT_EQ(readFile(dir / "a.png"), "new a");
  EXPECT_EQ(readFile(dir / "b.png"), "old b");  // not replaced without its backup
}

TEST_F(WriteChangedFiles, APackWritesASkinAndItsSkippedDuplicate) {
  const std::string skin = makePng(64, 64, 1), fresh = makePng(64, 64, 2);
  const FileSet files{{"a/model.bbs.json", testing::bbsDoc()},
                      {"a/skin.png", skin},
                      {"b/model.bbs.json", testing::bbsDoc()},
                      {"b/skin.png", skin}};
  for (const auto& [path, bytes] : files) writeFile(dir / path, bytes);
  auto pack = OpenFolderPack("pack", folder(), files, std::nullopt);
  ASSERT_TRUE(pack) << pack.error().text;
  // Both folders hold the same model and skin, so the pack shows the texture once and notes the
  // second file as a duplicate of the first.
  ASSERT_EQ((*pack)->pack->dupOf.count("b/skin.png"), 1u);
  // One replacement, given under the path the pack shows, has to reach both files on disk.
  // Otherwise the second model would keep the old skin.
  PackWrite w = writePackChanges(**pack, {{"assets/bbs/textures/a/skin.png", fresh}}, folder());
  ASSERT_TRUE(w.status) << w.status.error().text;
  EXPECT_EQ(w.written, 2);
  EXPECT_EQ(readFile(dir / "a" / "skin.png"), fresh);
  EXPECT_EQ(readFile(dir / "b" / "skin.png"), fresh);
  ASSERT_FALSE(w.backupFolder.empty());
  EXPECT_EQ(readFile(fs::path(w.backupFolder) / "a" / "skin.png"), skin);
  EXPECT_EQ(readFile(fs::path(w.backupFolder) / "b" / "skin.png"), skin);
  EXPECT_TRUE(fs::path(w.backupFolder).parent_path() == dir / ".pelterra-backup");

  // Saved again with the same image: nothing differs, nothing is written.
  PackWrite again = writePackChanges(**pack, {{"assets/bbs/textures/a/skin.png", fresh}}, folder());
  ASSERT_TRUE(again.status);
  // Both files already hold the fresh image after the first save, so the same request finds no
  // difference.
  EXPECT_EQ(again.written, 0);
  EXPECT_EQ(again.backupFolder, "");
}

TEST_F(WriteChangedFiles, WriteFailureStopsWithTheCountSoFar) {
  writeFile(dir / "blocked", "a file where a folder should be");
  PackWrite w = writeChangedFiles(folder(), {{"a.png", "a"}, {"blocked/x.png", "x"}, {"c.png", "c"}}, kWhen);
  ASSERT_FALSE(w.status);
  EXPECT_TRUE(w.status.error().text.starts_with("open ")) << w.status.error().text;
  // a.png stays written and counted, blocked/x.png fails because its folder can't exist, and c.png
  // is not reached. Files written before a failure are not rolled back.
  EXPECT_EQ(w.written, 1);
  EXPECT_FALSE(fs::exists(dir / "c.png"));
}

}  // namespace
}  // namespace pelterra
