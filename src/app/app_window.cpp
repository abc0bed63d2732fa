/*
 * Finds an installed Edge or Chrome, starts it on the studio's page and blocks until the window
 * seems gone. runAppWindow drives this: the first candidate path that is a file is started with
 * the arguments built here, then its process and the page's pings are polled. Registry, disk,
 * environment and process start are reached through function objects, which systemAppWindow fills
 * with the real ones, so the rules can run against substitutes.
 */
#include "app/app_window.h"

#include <filesystem>

#include "platform/paths.h"
#include "util/paths.h"

namespace pelterra {
namespace {

struct Browser {
  const char* exe;
  const char* folder;  // under a programs folder
};
// The order is the preference: all places for the first browser are tried before any for the
// second.
constexpr Browser kBrowsers[] = {
    {"msedge.exe", "\\Microsoft\\Edge\\Application\\msedge.exe"},
    {"chrome.exe", "\\Google\\Chrome\\Application\\chrome.exe"},
};

// App Paths values may be quoted ("C:\Program Files\...\msedge.exe").
std::string unquoted(std::string s) {
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

// Lookup functions that are not set are skipped, as calling an empty one would throw. The list
// holds at most ten paths, five per browser, and may repeat a path.
std::vector<std::string> appBrowserCandidates(const BrowserLookup& lookup) {
  std::vector<std::string> out;
  auto add = [&out](std::string path) {
    if (!path.empty()) out.push_back(std::move(path));
  };
  for (const Browser& b : kBrowsers) {
    if (lookup.userAppPath) add(unquoted(lookup.userAppPath(b.exe)));
    if (lookup.machineAppPath) add(unquoted(lookup.machineAppPath(b.exe)));
    for (const char* var : {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"}) {
      const std::string base = lookup.environment ? lookup.environment(var) : std::string();
      // Without this test an unset variable would leave the bare folder part, which is not empty
      // and so would pass add.
      if (!base.empty()) add(base + b.folder);
    }
  }
  return out;
}

std::string findAppBrowser(const BrowserLookup& lookup) {
  if (!lookup.isFile) return {};
  for (const std::string& path : appBrowserCandidates(lookup))
    if (lookup.isFile(path)) return path;
  return {};
}

std::vector<std::string> appWindowArgs(const std::string& address, const std::string& profileFolder,
                                       AppWindowPlace size, int screenWidth, int screenHeight) {
  std::vector<std::string> args = {
      "--app=" + address,
      "--user-data-dir=" + profileFolder,
      "--no-first-run",
      "--no-default-browser-check",
  };
  if (size.width > 0 && size.height > 0) {
    args.push_back("--window-size=" + std::to_string(size.width) + "," + std::to_string(size.height));
    // Centres only a window that fits: 1440 x 900 on 1920 x 1080 goes to 240,90. An unknown screen
    // of 0 x 0 fails the test, so the size is passed without a position.
    if (screenWidth >= size.width && screenHeight >= size.height)
      args.push_back("--window-position=" + std::to_string((screenWidth - size.width) / 2) + "," +
                     std::to_string((screenHeight - size.height) / 2));
  }
  return args;
}

void waitWhileWindowLives(const std::function<bool()>& processRunning,
                          const std::function<std::chrono::milliseconds()>& sinceLastPing,
                          const std::function<void(std::chrono::milliseconds)>& sleep, std::chrono::milliseconds grace,
                          std::chrono::milliseconds step, std::chrono::milliseconds handOff) {
  // Adds up the steps slept rather than reading a clock. With steps of 500 ms and a hand-off of 10
  // s, a process seen to end after 20 sleeps closes the matter; one that ends after 3 leaves the
  // pings to decide.
  std::chrono::milliseconds lived{0};
  while (processRunning()) {
    if (sinceLastPing() > grace) return;
    sleep(step);
    lived += step;
  }
  if (lived >= handOff) return;
  while (sinceLastPing() <= grace) sleep(step);
}

AppWindowSystem systemAppWindow() {
  AppWindowSystem s;
  s.lookup.userAppPath = [](const std::string& exe) { return platform::registeredAppPath(exe, false); };
  s.lookup.machineAppPath = [](const std::string& exe) { return platform::registeredAppPath(exe, true); };
  s.lookup.environment = [](const std::string& name) { return platform::environment(name.c_str()); };
  s.lookup.isFile = [](const std::string& path) {
    // The error code overload answers false for a path that can't be examined, instead of
    // throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(nativePath(path), ec);
  };
  s.start = platform::startProgram;
  return s;
}

bool runAppWindow(const AppWindowSystem& system, const AppWindowRun& run) {
  const std::string browser = findAppBrowser(system.lookup);
  if (browser.empty() || !system.start) return false;
  std::unique_ptr<platform::StartedProgram> window =
      system.start(browser, appWindowArgs(run.address, run.profileFolder, run.size, run.screenWidth, run.screenHeight));
  if (!window) return false;
  // The lambda refers to the local window, which outlives the wait because this call blocks.
  waitWhileWindowLives([&window] { return window->running(); }, run.sinceLastPing, run.sleep, run.grace, run.step,
                       run.handOff);
  return true;
}

}  // namespace pelterra
