// Process entry: the window course, the browser course, and the two
// command-line uses (--serve for machines without a display, and catalog).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/cli.h"
#include "app/pack_commands.h"
#include "app/startup.h"
#include "settings/config.h"
#include "util/text.h"
#include "engine/app.h"
#include "platform/desktop.h"
#include "platform/paths.h"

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

// --serve: the engine alone, until SIGINT or SIGTERM.
int serve(App& app, const std::string& address, const sigset_t& stopSignals) {
  std::printf("Pelterra engine: %s\n", address.c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stopSignals, &sig);
  // Requests still running, and idle keep-alive connections, end with the
  // process: there is nothing to flush.
  (void)app;
  std::_Exit(0);
}

void browserCourse(App& app, const platform::NativeDesktop& native, platform::Desktop& desktop,
                   const std::string& address) {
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
  desktop.shellExec("open", address + "&browser=1", "");
  // Alive while the page keeps calling: it pings every 10 seconds.
  waitWhilePinged([&app] { return app.sinceLastPing(); },
                  [](std::chrono::seconds s) { std::this_thread::sleep_for(s); });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (std::optional<int> status = runPackCommandLine(args)) return *status;
  if (!args.empty() && args[0] == "catalog") return runCatalogCommand(args);
  bool serveOnly = !args.empty() && args[0] == "--serve";

  // Block the stop signals in every thread; --serve waits for them itself.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  if (serveOnly) pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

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
  if (serveOnly) return serve(*app, *address, stopSignals);

  std::string page = *address + openArgSuffix(args);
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
    browserCourse(*app, native, *desktop, page);
    std::_Exit(0);
  }
  window->setMinSize(size.minWidth, size.minHeight);
  window->navigate(page);
  window->run();
  window.reset();
  // Requests still running end with the process.
  std::_Exit(0);
}
