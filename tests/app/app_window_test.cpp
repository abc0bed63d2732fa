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
  // Steps of 500 ms; a process that ends within 2 s has handed its window on.
  const Case cases[] = {
      {"the window is closed", 5, {1}, 5},
      {"a reload is a short silence", -1, {1, 20, 25, 2, 50, 61}, 5},
      {"the page went quiet for good (the window hangs, or the browser stays in the background)", -1, {5, 30, 61}, 2},
      {"handed to a window of the same profile: lives while that page calls", 1, {1, 1, 2, 3, 61}, 4},
      {"ended at once and nobody calls", 0, {61}, 0},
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
        60s, 500ms, 2s);
    EXPECT_EQ(sleeps, c.wantChecks) << c.what;
  }
}

// A program that runs for a given number of checks.
struct ScriptedProgram : platform::StartedProgram {
  int left;
  explicit ScriptedProgram(int checks) : left(checks) {}
  bool running() override { return left-- > 0; }
};

TEST(AppWindow, TheWindowCourseStartsTheBrowserFoundAndEndsWithIt) {
  const std::string edge = "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe";
  Machine m{{}, {}, kEnv, {edge}};
  std::vector<std::pair<std::string, std::vector<std::string>>> started;
  AppWindowSystem system{m.lookup(), [&](const std::string& program, const std::vector<std::string>& args) {
                           started.emplace_back(program, args);
                           return std::make_unique<ScriptedProgram>(30);
                         }};
  int sleeps = 0;
  AppWindowRun run;
  run.address = "http://127.0.0.1:5000/index.html?launch=abc";
  run.profileFolder = "C:\\Users\\Ana\\AppData\\Local\\Pelterra\\window";
  run.size = {1600, 900};
  run.screenWidth = 1920;
  run.screenHeight = 1080;
  run.sinceLastPing = [] { return 1000ms; };
  run.sleep = [&](std::chrono::milliseconds) { ++sleeps; };
  EXPECT_TRUE(runAppWindow(system, run));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, edge);
  EXPECT_EQ(started[0].second, appWindowArgs(run.address, run.profileFolder, run.size, 1920, 1080));
  EXPECT_EQ(sleeps, 30) << "returns once the browser process has ended";

  // No browser, or one that cannot be started: nothing started, nothing
  // waited for; the caller takes the default browser's course.
  started.clear();
  sleeps = 0;
  Machine none{{}, {}, kEnv, {}};
  system.lookup = none.lookup();
  EXPECT_FALSE(runAppWindow(system, run));
  EXPECT_TRUE(started.empty());
  system.lookup = m.lookup();
  system.start = [&](const std::string&, const std::vector<std::string>&) {
    return std::unique_ptr<platform::StartedProgram>();
  };
  EXPECT_FALSE(runAppWindow(system, run));
  EXPECT_EQ(sleeps, 0);
}

}  // namespace
}  // namespace pelterra
