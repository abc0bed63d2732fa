// The studio as an application window of the system's Chromium-based
// browser (Microsoft Edge, else Google Chrome), where no web view of our own
// can be made: `--app=ADDRESS` shows the page alone in a window, without the
// browser's tabs and bars, and a profile folder of the studio's own makes the
// process started the window's own, so that its end is the window's close.
//
// The rules here are pure; where they look (the registry, the disk, the
// environment) comes in through BrowserLookup.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"

namespace pelterra {

struct BrowserLookup {
  // The default value of HKCU's, then HKLM's, key
  // Software\Microsoft\Windows\CurrentVersion\App Paths\<exe>; empty when
  // there is none.
  std::function<std::string(const std::string& exe)> userAppPath;
  std::function<std::string(const std::string& exe)> machineAppPath;
  // An environment variable's value; empty when unset.
  std::function<std::string(const std::string& name)> environment;
  std::function<bool(const std::string& path)> isFile;
};

// Where to look for a browser, in order: for Edge, then Chrome, the App Paths
// entries (the user's, then the machine's), then the usual install folders
// under %ProgramFiles(x86)%, %ProgramFiles% and %LOCALAPPDATA%. Entries that
// are empty (an unset variable) are left out.
std::vector<std::string> appBrowserCandidates(const BrowserLookup& lookup);

// The first candidate that is a file; empty when there is none.
std::string findAppBrowser(const BrowserLookup& lookup);

// The browser's arguments for the studio's window: the page as an app, the
// studio's own profile folder, no first-run pages or default-browser
// question, and the window's size and place: `size` as windowSizeFor gives
// it, centred on a screen of screenWidth x screenHeight (0 when unknown).
struct AppWindowPlace {
  int width = 0, height = 0;
};
std::vector<std::string> appWindowArgs(const std::string& address, const std::string& profileFolder,
                                       AppWindowPlace size, int screenWidth, int screenHeight);

// The engine's life beside the window: returns once the browser process has
// ended, or once the page has been silent for longer than `grace` (the
// window gone some other way, or a browser that stays in the background
// after its last window closed). A reload is a short silence: the grace
// covers it. A process that ends within `handOff` of its start has given the
// window to a browser process of the same profile already running: the page
// lives there, so the engine lives on while the page calls. Checks every
// `step`.
void waitWhileWindowLives(const std::function<bool()>& processRunning,
                          const std::function<std::chrono::milliseconds()>& sinceLastPing,
                          const std::function<void(std::chrono::milliseconds)>& sleep, std::chrono::milliseconds grace,
                          std::chrono::milliseconds step, std::chrono::milliseconds handOff);

// What the window course needs of the system.
struct AppWindowSystem {
  BrowserLookup lookup;
  std::function<std::unique_ptr<platform::StartedProgram>(const std::string& program,
                                                          const std::vector<std::string>& args)>
      start;
};

// The registry, the environment, the disk and the system's process start.
AppWindowSystem systemAppWindow();

struct AppWindowRun {
  std::string address;        // the page's address (a single-use launch code, never the token)
  std::string profileFolder;  // the browser profile of the studio's own
  AppWindowPlace size;
  int screenWidth = 0, screenHeight = 0;
  std::function<std::chrono::milliseconds()> sinceLastPing;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::chrono::milliseconds grace = std::chrono::seconds(45);
  std::chrono::milliseconds step = std::chrono::milliseconds(500);
  std::chrono::milliseconds handOff = std::chrono::seconds(10);
};

// Shows the studio in the browser's application window and returns true
// once the window is gone; false, having started nothing, when there is no
// browser to use or it could not be started (the caller takes the default
// browser's course).
bool runAppWindow(const AppWindowSystem& system, const AppWindowRun& run);

}  // namespace pelterra
