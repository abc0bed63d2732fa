// The application state shared by every request handler, and the HTTP
// engine that serves the page and the API on the loopback interface.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/http.h"
#include "opening/jar.h"
#include "platform/desktop.h"
#include "settings/config.h"
#include "util/result.h"

namespace pelterra {

class Server;

// One open tab: the opened file, which never changes, and what does change
// while the tab is open. The changing fields are guarded by App::mu.
struct OpenTab {
  std::string id;  // "t<n>"
  std::shared_ptr<const Jar> file;
  std::string openedFrom;  // where the file was opened from; empty when unknown
  // Where the last save of this tab wrote (empty before any): "overwrite"
  // writes there, since that is the file the page now shows.
  std::string savedTo;
  // How many times a save has refiled this tab (App::refileTab); the page
  // asks for the tab's entries under it, so none it cached before is reused.
  int revision = 0;

  // The file's location as the page is told it: the last save, else where
  // it was opened from.
  const std::string& location() const { return savedTo.empty() ? openedFrom : savedTo; }
  // The catalogue the page receives for this tab. Caller holds App::mu.
  nlohmann::ordered_json catalogJson() const;
};

struct App {
  // Guards current, tabs, nextTab, the tabs' changing fields and cfg. Held
  // only for short stretches: never across a dialog, a file read, a build
  // or a network call.
  std::mutex mu;
  std::shared_ptr<OpenTab> current;                      // the current tab
  std::map<std::string, std::shared_ptr<OpenTab>> tabs;  // by tab identifier
  int nextTab = 0;
  std::string token;  // 32 lower-case hex digits
  Config cfg;
  std::string cfgPath;  // empty: settings live in memory only
  // Milliseconds on the steady clock of the last request that passed the
  // token check; read without the lock by the browser-mode keep-alive.
  std::atomic<std::int64_t> lastPing{0};

  // Dialogs, message boxes and shell hand-offs.
  std::shared_ptr<platform::Desktop> desktop;

  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Writes cfg to the settings file; errors are ignored. Caller holds mu.
  void saveCfg();
  // Puts path at the head of the recent list and saves. Caller holds mu.
  void addRecent(const std::string& path);

  // Opens the listener on 127.0.0.1 at a port the system picks, starts
  // serving in the background and returns the page address, which carries
  // the token: hand it over in memory only (the window), never on a command
  // line, where every user of the machine can read it. `limits` are the
  // frame's (tests pass short times).
  [[nodiscard]] Result<std::string> start(const ServerLimits& limits = {});
  // The page address for a browser started through the system (its command
  // line is public): "http://127.0.0.1:<port>/index.html?launch=<code>", with
  // a fresh code that POST /api/launch?code=<code> exchanges for the token
  // once. Call after start(). Takes mu.
  std::string launchAddress();
  // The token for a code of launchAddress() not yet exchanged; the code is
  // then spent. nullopt for any other code. Takes mu.
  std::optional<std::string> redeemLaunchCode(const std::string& code);
  // Stops the server (tests only; the process otherwise never stops it).
  void stop();
  int port() const;

  // Files an opened file under a new tab identifier and makes it current.
  // Caller holds mu.
  std::shared_ptr<OpenTab> addTab(std::shared_ptr<const Jar> file, std::string openedFrom);

  // After a save wrote the tab's file at `savedTo`: files `written`, that
  // file as reopened, under the same tab identifier in place of `old` (a new
  // record; requests still holding the old one keep its file), with the next
  // revision. None when `old` is no longer the open record of its tab
  // (closed meanwhile, or refiled by another save). Caller holds mu.
  std::shared_ptr<OpenTab> refileTab(const OpenTab& old, std::shared_ptr<const Jar> written, std::string savedTo);

  // The tab of the `tab` query value, or the current tab when it is empty;
  // none for a tab that is not open. Takes mu.
  std::shared_ptr<OpenTab> tabOf(const std::string& tab);

  void stampPing();
  std::chrono::milliseconds sinceLastPing() const;

 private:
  std::unique_ptr<Server> server_;
  std::vector<std::string> launchCodes_;  // not yet exchanged; guarded by mu
};

// Makes the App: a fresh token, default settings read over by the settings
// file in `configDir`/Pelterra/config.json (no file when configDir is empty).
std::unique_ptr<App> newApp(const std::string& configDir, std::shared_ptr<platform::Desktop> desktop);

// A handler's answer: a value written as JSON, or nullopt when the handler
// wrote its own reply; or an Error written as {"error": text} with status 400.
using ApiValue = std::optional<nlohmann::ordered_json>;
using ApiFunc = std::function<Result<ApiValue>(App&, const HttpRequest&, HttpReply&)>;

// Routes that take no body of their own get at most this much.
inline constexpr std::size_t kDefaultBodyLimit = std::size_t{64} << 10;
// Settings and other small JSON objects.
inline constexpr std::size_t kJsonBodyLimit = std::size_t{4} << 20;

// Registers an API route (any method, exact path). Every route must be
// registered before App::start; the route table lives in routes.cpp.
struct Route {
  const char* path;
  ApiFunc handler;
  // The most body the frame reads for this route; 0 means kDefaultBodyLimit.
  // A longer body is refused with 413 (before any of it is read when its
  // length is announced).
  std::size_t bodyLimit = 0;
};
const std::vector<Route>& apiRoutes();

}  // namespace pelterra
