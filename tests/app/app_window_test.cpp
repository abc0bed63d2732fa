#include "app/app_window.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace pelterra {
namespace {

using namespace std::chrono_literals;

struct Machine {
  std::map<std::string, std::string> user, machine, env;
  std::set<std::string> files;
  BrowserLookup lookup() const {
    auto in = [](const std::map<std::string, std::string>& m) {
      return [&m](const std::string& k) {
        auto it = m.find(k);
        return it == m.end() ? std::string() : it->second;
      };
    };
    return {in(user), in(machine), in(env), [this](const std::string& p) { return files.count(p) > 0; }};
  }
};

const std::map<std::string, std::string> kEnv = {
    {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
    {"ProgramFiles", "C:\\Program Files"},
    {"LOCALAPPDATA", "C:\\Users\\Ana\\AppData\\Local"},
};

TEST(AppWindow, BrowserLookupOrder) {
  struct Case {
    const char* what;
    Machine m;
    std::string want;
  };
  const std::string edgeX86 = "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe";
  const std::string chromeUser = "C:\\Users\\Ana\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe";
  const std::string odd = "D:\\Apps\\Edge Beta\\msedge.exe";
  const Case cases[] = {
      {"Edge where Windows puts it", {{}, {}, kEnv, {edgeX86}}, edgeX86},
      {"the user's App Paths entry first, quotes taken off",
       {{{"msedge.exe", "\"" + odd + "\""}}, {{"msedge.exe", edgeX86}}, kEnv, {odd, edgeX86}},
       odd},
      {"a registry entry naming a file that is gone is passed over",
       {{{"msedge.exe", "D:\\gone\\msedge.exe"}}, {}, kEnv, {edgeX86}},
       edgeX86},
      {"Chrome installed for the user alone, no Edge", {{}, {}, kEnv, {chromeUser}}, chromeUser},
      {"Edge before Chrome", {{}, {}, kEnv, {chromeUser, edgeX86}}, edgeX86},
      {"neither", {{}, {}, kEnv, {}}, ""},
      {"no environment: only the registry", {{}, {{"chrome.exe", odd}}, {}, {odd, edgeX86}}, odd},
  };
  for (const Case& c : cases) EXPECT_EQ(findAppBrowser(c.m.lookup()), c.want) << c.what;
  // Unset variables leave no half paths.
  Machine bare{{}, {}, {}, {}};
  EXPECT_TRUE(appBrowserCandidates(bare.lookup()).empty());
  EXPECT_EQ(findAppBrowser(BrowserLookup{}), "");
}

TEST(AppWindow, Arguments) {
  const std::vector<std::string> want = {
      "--app=http://127.0.0.1:5000/?launch=abc",
      "--user-data-dir=C:\\Users\\Ana\\AppData\\Local\\Pelterra\\window",
      "--no-first-run",
      "--no-default-browser-check",
      "--window-size=1600,900",
      "--window-position=160,90",
  };
  EXPECT_EQ(appWindowArgs("http://127.0.0.1:5000/?launch=abc", "C:\\Users\\Ana\\AppData\\Local\\Pelterra\\window",
                          {1600, 900}, 1920, 1080),
            want);
  // An unknown screen: the size alone; no size: neither.
  auto unknown = appWindowArgs("a", "p", {1440, 900}, 0, 0);
  EXPECT_EQ(unknown.back(), "--window-size=1440,900");
  EXPECT_EQ(appWindowArgs("a", "p", {}, 1920, 1080).size(), 4u);
}

TEST(AppWindow, TheEngineLivesAsLongAsTheWindow) {
  struct Case {
    const char* what;
    int processEndsAfter;             // checks; -1 never
    std::vector<int> silenceSeconds;  // per check, the last value repeats
    int wantChecks;
  };
  const Case cases[] = {
      {"the window is closed", 3, {1}, 3},
      {"a reload is a short silence", -1, {1, 20, 25, 2, 50, 61}, 5},
      {"the page went quiet for good (the window hangs)", -1, {5, 30, 61}, 2},
      {"closed at once", 0, {0}, 0},
  };
  for (const Case& c : cases) {
    int checks = 0, sleeps = 0;
    auto running = [&] { return c.processEndsAfter < 0 || checks < c.processEndsAfter; };
    auto silence = [&] {
      const std::size_t i = std::min<std::size_t>(checks, c.silenceSeconds.size() - 1);
      return std::chrono::milliseconds(std::chrono::seconds(c.silenceSeconds[i]));
    };
    waitWhileWindowLives(
        running, silence,
        [&](std::chrono::milliseconds step) {
          EXPECT_EQ(step, 500ms);
          ++sleeps;
          ++checks;
        },
        60s, 500ms);
    EXPECT_EQ(sleeps, c.wantChecks) << c.what;
  }
}

}  // namespace
}  // namespace pelterra
