#include "engine/app.h"

#include <filesystem>
#include <sstream>

#include "engine/server.h"
#include "platform/crypto.h"
#include "util/paths.h"

namespace pelterra {
namespace fs = std::filesystem;

namespace {

std::int64_t nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// 32 lower-case hex digits from the system's random source.
std::string makeSecret() {
  std::array<std::uint8_t, 16> bytes{};
  if (!platform::randomBytes(bytes)) {
    // Without a random source the engine must not run with a guessable secret.
    std::abort();
  }
  return platform::hexLower(bytes);
}

// Compares in time independent of where the texts differ.
bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

App::App() = default;
App::~App() = default;

Result<std::string> App::start(const ServerLimits& limits) {
  server_ = std::make_unique<Server>(*this, limits);
  Result<int> port = server_->listen();
  if (!port) {
    server_.reset();
    return std::unexpected(port.error());
  }
  return "http://127.0.0.1:" + std::to_string(*port) + "/index.html?t=" + token;
}

void App::stop() {
  if (server_) server_->stop();
}

int App::port() const { return server_ ? server_->port() : 0; }

std::string App::launchAddress() {
  std::string code = makeSecret();
  std::lock_guard lock(mu);
  launchCodes_.push_back(code);
  return "http://127.0.0.1:" + std::to_string(port()) + "/index.html?launch=" + code;
}

std::optional<std::string> App::redeemLaunchCode(const std::string& code) {
  std::lock_guard lock(mu);
  // Every code is compared, so the time taken tells nothing of which matched.
  auto found = launchCodes_.end();
  for (auto it = launchCodes_.begin(); it != launchCodes_.end(); ++it)
    if (sameText(*it, code)) found = it;
  if (found == launchCodes_.end()) return std::nullopt;
  launchCodes_.erase(found);
  return token;
}

nlohmann::ordered_json OpenTab::catalogJson() const {
  nlohmann::ordered_json j = pelterra::catalogJson(*file, id, location());
  if (revision > 0) j["revision"] = revision;
  return j;
}

std::shared_ptr<OpenTab> App::addTab(std::shared_ptr<const Jar> file, std::string openedFrom) {
  ++nextTab;
  auto tab = std::make_shared<OpenTab>();
  tab->id = "t" + std::to_string(nextTab);
  tab->file = std::move(file);
  tab->openedFrom = std::move(openedFrom);
  tabs[tab->id] = tab;
  current = tab;
  return tab;
}

std::shared_ptr<OpenTab> App::refileTab(const OpenTab& old, std::shared_ptr<const Jar> written, std::string savedTo) {
  auto it = tabs.find(old.id);
  if (it == tabs.end() || it->second.get() != &old) return nullptr;
  auto tab = std::make_shared<OpenTab>(old);
  tab->file = std::move(written);
  tab->savedTo = std::move(savedTo);
  tab->revision = old.revision + 1;
  if (current == it->second) current = tab;
  it->second = tab;
  return tab;
}

std::shared_ptr<OpenTab> App::tabOf(const std::string& tab) {
  std::lock_guard lock(mu);
  if (tab.empty()) return current;
  auto it = tabs.find(tab);
  return it == tabs.end() ? nullptr : it->second;
}

void App::stampPing() { lastPing.store(nowMillis()); }

std::chrono::milliseconds App::sinceLastPing() const {
  return std::chrono::milliseconds(nowMillis() - lastPing.load());
}

void App::saveCfg() {
  if (cfgPath.empty()) return;
  (void)writeConfigFile(cfgPath, cfg);  // a settings file that cannot be written leaves them in memory
}

void App::addRecent(const std::string& path) {
  addRecentTo(cfg, path);
  saveCfg();
}

std::unique_ptr<App> newApp(const std::string& configDir, std::shared_ptr<platform::Desktop> desktop) {
  auto app = std::make_unique<App>();
  app->token = makeSecret();
  app->desktop = std::move(desktop);
  app->stampPing();
  if (configDir.empty()) return app;

  std::error_code ec;
  fs::path dir = nativePath(configDir) / "Pelterra";
  fs::create_directories(dir, ec);
  app->cfgPath = utf8Text(dir / "config.json");
  app->cfg = readConfigFile(app->cfgPath, app->cfg);
  return app;
}

}  // namespace pelterra
