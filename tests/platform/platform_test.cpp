/*
 * Checks SHA-1, random bytes and case mapping against fixed expectations, and the dialog layer
 * without opening a real window. The fake desktop works through files: dialogs take answers by
 * position from a JSON script, and shell calls are written to a log as one JSON object per line.
 * RecordingDesktop instead overrides the virtual calls, to show what the base class's
 * saveFileDialog hands on to fileDialog.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/crypto.h"
#include "platform/desktop.h"
#include "platform/unicode.h"
#include "test_util.h"

using namespace pelterra::platform;

TEST(Sha1, KnownDigests) {
  EXPECT_EQ(hexLower(sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(hexLower(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // Feeding "a" and then "bc" must give the digest of "abc", so the state has to carry over a
  // partly filled block between updates.
  Sha1 pieces;
  pieces.update(std::string_view("a"));
  pieces.update(std::string_view("bc"));
  EXPECT_EQ(hexLower(pieces.finish()), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(RandomBytes, FillsAndDiffers) {
  // Both arrays start as zeros, so a call that reported success without writing would leave them
  // equal and fail below.
  std::array<std::uint8_t, 16> a{}, b{};
  ASSERT_TRUE(randomBytes(a));
  ASSERT_TRUE(randomBytes(b));
  EXPECT_NE(a, b);
}

TEST(Unicode, FoldAndLower) {
  // Folding turns ß into ss, while lowering keeps it. Σ becomes σ even at the end of a word, not
  // ς. The byte 0xff is not valid UTF-8 and passes through unchanged; its literal is split because
  // B is a hex digit and would join the escape.
  struct Case {
    const char* in;
    const char* folded;
    const char* lowered;
  };
  for (Case c : {Case{"ABC", "abc", "abc"}, Case{"Straße", "strasse", "straße"}, Case{"ÉCOLE", "école", "école"},
                 Case{"ΣΊΣΥΦΟΣ", "σίσυφοσ", "σίσυφοσ"},
                 Case{"a\xff"
                      "B",
                      "a\xff"
                      "b",
                      "a\xff"
                      "b"}}) {
    EXPECT_EQ(foldCase(c.in), c.folded) << c.in;
    EXPECT_EQ(lowerCase(c.in), c.lowered) << c.in;
  }
}

TEST(FakeDesktop, DialogsAnswerFromTheScriptInOrderThenCancel) {
  testutil::TempDir dir;
  auto script = dir.path() / "dialogs.json";
  testutil::writeFile(script, R"([{"path": "/x/a.jar", "ok": true}, {"path": "/ignored", "ok": false},
                                  {"path": "/x/folder", "ok": true}])");
  auto d = fakeDesktop(script.string(), "", nullptr);
  DlgRes r = d->fileDialog(false, "Open", "", {{"Minecraft mod (*.jar)", "*.jar"}}, "", "");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.path, "/x/a.jar");
  r = d->saveFileDialog("Save", "a.jar", {}, "jar", ".");
  // A scripted refusal also drops its path, so "/ignored" does not reach the caller.
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.path, "");
  r = d->pickFolderDialog("Pick", "");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.path, "/x/folder");
  // The three entries are used up, one by each earlier call whatever its kind, so this dialog
  // counts as cancelled.
  r = d->pickFolderDialog("Pick", "");
  EXPECT_FALSE(r.ok);
  // The script may grow while the program runs.
  testutil::writeFile(script, R"([{}, {}, {}, {"path": "/late.png", "ok": true}])");
  r = d->fileDialog(false, "", "", {}, "", "");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.path, "/late.png");
}

TEST(FakeDesktop, MessageBoxesPressTheirDefaultAndShellCallsAreLogged) {
  testutil::TempDir dir;
  auto log = dir.path() / "shell.log";
  auto d = fakeDesktop("", log.string(), nullptr);
  EXPECT_EQ(d->msgBox("t", "Pelterra", MsgStyle::YesNoWarning), MsgButton::Yes);
  EXPECT_EQ(d->msgBox("t", "Pelterra", MsgStyle::Error), MsgButton::Ok);
  d->shellExec("open", "https://example.invalid/x", "");
  d->shellExec("reveal", "/tmp/a b.jar", "");
  std::istringstream lines(testutil::readFile(log));
  std::string line;
  std::vector<nlohmann::json> got;
  while (std::getline(lines, line)) got.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(got.size(), 2u);
  // Comparing the whole object shows that an empty third argument adds no key to the log.
  EXPECT_EQ(got[0], (nlohmann::json{{"verb", "open"}, {"target", "https://example.invalid/x"}}));
  EXPECT_EQ(got[1]["verb"], "reveal");
  EXPECT_EQ(got[1]["target"], "/tmp/a b.jar");
}

TEST(FakeDesktop, WithoutScriptDialogsCancel) {
  auto d = fakeDesktop("", "", nullptr);
  EXPECT_FALSE(d->fileDialog(true, "", "", {}, "", "").ok);
}

// A desktop that records what the save-dialog wrapper passes on.
class RecordingDesktop : public Desktop {
 public:
  // Holds the initial folder from the latest fileDialog call.
  std::string folder;
  DlgRes fileDialog(bool, const std::string&, const std::string&, const std::vector<FileFilter>&, const std::string&,
                    const std::string& initialFolder) override {
    folder = initialFolder;
    return {};
  }
  DlgRes pickFolderDialog(const std::string&, const std::string&) override { return {}; }
  MsgButton msgBox(const std::string&, const std::string&, MsgStyle) override { return MsgButton::Ok; }
  void shellExec(const std::string&, const std::string&, const std::string&) override {}
};

TEST(SaveFileDialog, DotFolderCountsAsNone) {
  RecordingDesktop d;
  // "." reaches fileDialog as an empty folder, while a real path passes through unchanged.
  d.saveFileDialog("Save", "x.jar", {}, "jar", ".");
  EXPECT_EQ(d.folder, "");
  d.saveFileDialog("Save", "x.jar", {}, "jar", "/home/u");
  EXPECT_EQ(d.folder, "/home/u");
}

TEST(FolderDialogTitle, DefaultLineIsAlwaysThere) {
  EXPECT_EQ(folderDialogTitle("Choose your mods folder", "/m"), "Choose your mods folder\n(default: /m)");
  // An empty default still gets its line, with nothing after the colon.
  EXPECT_EQ(folderDialogTitle("Choose", ""), "Choose\n(default: )");
}
