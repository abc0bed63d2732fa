// Process entry: the window course, the browser course, and the two
// command-line uses (--serve for machines without a display, and catalog).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/app_window.h"
#include "app/cli.h"
#include "app/pack_commands.h"
#include "app/startup.h"
#include "engine/app.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "settings/config.h"
#include "util/paths.h"
#include "util/text.h"

using namespace pelterra;

namespace {

constexpr const char* kTitle = "Pelterra \u2014 Minecraft Mod Skin Studio";

std::string envOr(const char* name, const char* fallback) {
  std::string v = platform::environment(name);
  return v.empty() ? fallback : v;
}

// Dialogs and shell hand-offs: the real desktop, or the scripted fake when
// a test asks for it through the environment.
std::shared_ptr<platform::Desktop> chooseDesktop(const platform::NativeDesktop& native) {
  std::string script = envOr("PELTERRA_FAKE_DIALOGS", "");
  std::string shellLog = envOr("PELTERRA_FAKE_SHELL_LOG", "");
  if (script.empty() && shellLog.empty()) return native.desktop;
  return platform::fakeDesktop(script, shellLog, native.desktop);
}

// --serve: the engine alone, until the system asks it to stop.
int serve(App& app, const std::string& address) {
  std::printf("Pelterra engine: %s\n", address.c_str());
  std::fflush(stdout);
  platform::waitForStopRequest();
  // Requests still running, and idle keep-alive connections, end with the
  // process: there is nothing to flush.
  (void)app;
  std::_Exit(0);
}

// Where no web view exists at all, the browser is the studio's home: say so
// once, on the first start, rather than every time.
void firstRunNotice(platform::Desktop& desktop) {
  std::string folder = platform::userConfigDir();
  if (folder.empty()) return;
  std::error_code ec;
  std::filesystem::path marker = nativePath(folder) / "Pelterra" / "browser-notice-shown";
  if (std::filesystem::exists(marker, ec)) return;
  desktop.msgBox(
      "Pelterra opens the studio in your web browser.\n\n"
      "Keep its tab open while you work: Pelterra keeps running as long as the tab does,\n"
      "and stops by itself a little while after you close it.",
      "Pelterra", platform::MsgStyle::Info);
  std::filesystem::create_directories(marker.parent_path(), ec);
  (void)platform::writeWholeFile(utf8Text(marker), "", false);
}

// The browser's address: a single-use launch code rather than the token,
// since the browser's command line is readable by every user of the machine.
std::string browserAddress(App& app, const std::string& openSuffix) {
  return app.launchAddress() + openSuffix + "&browser=1";
}

// The browser profile of the studio's window: %LOCALAPPDATA%\Pelterra\window
// (the profile is machine-bound), else beside the settings.
std::string windowProfileFolder() {
  std::string base = platform::environment("LOCALAPPDATA");
  if (base.empty()) base = platform::userConfigDir();
  if (base.empty()) return "";
  return utf8Text(nativePath(base) / "Pelterra" / "window");
}

// Where the system has Edge or Chrome, the studio gets a window of its own:
// the browser's application window on a profile of the studio's own.
bool appWindowCourse(App& app, const platform::NativeDesktop& native, const std::string& openSuffix) {
  AppWindowRun run;
  run.profileFolder = windowProfileFolder();
  if (run.profileFolder.empty()) return false;
  const platform::ScreenSize screen = native.screenSize ? native.screenSize() : platform::ScreenSize{};
  const WindowSize size = windowSizeFor(screen.width, screen.height);
  run.size = {size.width, size.height};
  run.screenWidth = screen.width;
  run.screenHeight = screen.height;
  run.address = browserAddress(app, openSuffix);
  run.sinceLastPing = [&app] { return app.sinceLastPing(); };
  run.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  return runAppWindow(systemAppWindow(), run);
}

void browserCourse(App& app, const platform::NativeDesktop& native, platform::Desktop& desktop,
                   const std::string& openSuffix) {
  if (native.browserOnly) {
    native.startDialogThread();
    if (appWindowCourse(app, native, openSuffix)) return;
    firstRunNotice(desktop);
    desktop.shellExec("open", browserAddress(app, openSuffix), "");
    waitWhilePinged([&app] { return app.sinceLastPing(); },
                    [](std::chrono::seconds s) { std::this_thread::sleep_for(s); });
    return;
  }
  const std::string download = envOr("PELTERRA_WEBVIEW_DOWNLOAD_URL", "https://webkitgtk.org/");
  platform::MsgButton answer = desktop.msgBox(
      "Pelterra needs the WebKitGTK web view, which was not found on this PC.\n\n"
      "Press YES to open Pelterra in your web browser instead,\n"
      "or NO to open the WebKitGTK download page.",
      "Pelterra", platform::MsgStyle::YesNoWarning);
  if (answer != platform::MsgButton::Yes) {
    desktop.shellExec("open", download, "");
    return;
  }
  native.startDialogThread();
  desktop.shellExec("open", browserAddress(app, openSuffix), "");
  // Alive while the page keeps calling: it pings every 10 seconds.
  waitWhilePinged([&app] { return app.sinceLastPing(); },
                  [](std::chrono::seconds s) { std::this_thread::sleep_for(s); });
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts: --serve waits for the stop request itself.
  bool serveOnly = argc > 1 && std::string(argv[1]) == "--serve";
  std::vector<std::string> args = platform::prepareProcess(argc, argv, serveOnly);
  if (std::optional<int> status = runPackCommandLine(args)) return *status;
  if (!args.empty() && args[0] == "catalog") return runCatalogCommand(args);

  platform::NativeDesktop native = platform::nativeDesktop();
  std::shared_ptr<platform::Desktop> desktop = chooseDesktop(native);
  std::unique_ptr<App> app = newApp(platform::userConfigDir(), desktop);

  Result<std::string> address = app->start();
  if (!address) {
    if (serveOnly) {
      std::fprintf(stderr, "Pelterra could not start its local engine:\n%s\n", address.error().text.c_str());
      return 0;
    }
    desktop->msgBox("Pelterra could not start its local engine:\n" + address.error().text, "Pelterra",
                    platform::MsgStyle::Error);
    return 0;
  }
  if (serveOnly) return serve(*app, *address);

  const std::string openSuffix = openArgSuffix(args);
  // The window gets the token in memory.
  std::string page = *address + openSuffix;
  std::string dataFolder = platform::userConfigDir();
  if (!dataFolder.empty()) dataFolder += "/Pelterra/webview";
  platform::ScreenSize screen = native.screenSize();
  WindowSize size = windowSizeFor(screen.width, screen.height);

  platform::WindowOptions opt;
  opt.debug = debugFlag(platform::environment("PELTERRA_DEBUG").c_str());
  opt.dataFolder = dataFolder;
  opt.title = kTitle;
  opt.width = size.width;
  opt.height = size.height;
  std::unique_ptr<platform::Window> window = native.openWindow(opt);
  if (!window) {
    browserCourse(*app, native, *desktop, openSuffix);
    std::_Exit(0);
  }
  window->setMinSize(size.minWidth, size.minHeight);
  window->navigate(page);
  window->run();
  window.reset();
  // Requests still running end with the process.
  std::_Exit(0);
}
