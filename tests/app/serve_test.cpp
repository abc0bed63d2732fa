// Starts the real executable with --serve and talks to it over HTTP.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "files/helpers.h"
#include "platform/desktop.h"
#include "test_util.h"

namespace {

// A running `pelterra --serve` with its settings in `configDir`.
struct Engine {
  pid_t pid = -1;
  FILE* out = nullptr;
  int port = 0;
  std::string token;
};

void startEngine(const testutil::TempDir& configDir, Engine& e) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  e.pid = fork();
  ASSERT_GE(e.pid, 0);
  if (e.pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    setenv("XDG_CONFIG_HOME", configDir.str().c_str(), 1);
    execl(PELTERRA_BINARY, PELTERRA_BINARY, "--serve", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  e.out = fdopen(out[0], "r");
  char line[512] = {};
  ASSERT_NE(fgets(line, sizeof line, e.out), nullptr);
  std::string first = line;
  const std::string prefix = "Pelterra engine: http://127.0.0.1:";
  ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
  e.port = std::stoi(first.substr(prefix.size()));
  e.token = first.substr(first.find("?t=") + 3, 32);
}

// The lines of a memory map or loader listing that name the window
// libraries: GTK, WebKitGTK, or the module of ours that holds them.
std::string windowLibraryLines(const std::string& listing) {
  std::istringstream in(listing);
  std::string line, found;
  for (const char* name : {"libgtk-3", "libwebkit2gtk", "libjavascriptcoregtk", "pelterra-gtk"}) {
    in.clear();
    in.seekg(0);
    while (std::getline(in, line))
      if (line.find(name) != std::string::npos) found += line + "\n";
  }
  return found;
}

}  // namespace

TEST(Serve, EngineAloneAnswersAndStopsOnSigterm) {
  testutil::TempDir dir;
  Engine e;
  ASSERT_NO_FATAL_FAILURE(startEngine(dir, e));
  pid_t pid = e.pid;
  FILE* f = e.out;
  int port = e.port;
  std::string token = e.token;

  httplib::Client client("127.0.0.1", port);
  auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  auto info = client.Get("/api/info?t=" + token);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->status, 200);
  EXPECT_NE(info->body.find("\"version\":\"1.0.0\""), std::string::npos);
  auto settings = client.Post("/api/config?t=" + token, R"({"seenWelcome": true})", "application/json");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->status, 200);
  EXPECT_NE(testutil::readFile(dir.path() / "Pelterra" / "config.json").find("\"seenWelcome\": true"),
            std::string::npos);
  client.stop();

  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  fclose(f);
}

// Only the window and the native dialogs need GTK and WebKitGTK: the engine
// alone (opening by bytes and by path, and a dialog request, which has no
// display of ours to show on) and the command line never load them.
TEST(WindowLibraries, NeitherServeNorTheCommandLineLoadsThem) {
  testutil::TempDir dir;
  const std::string jar =
      pelterra::testing::makeZip({{"fabric.mod.json", R"({"id":"mm","name":"My Mod"})"},
                                  {"assets/mm/textures/item/gem.png", pelterra::testing::makePng(16, 16)}});
  testutil::writeFile(dir / "mod.jar", jar);

  Engine e;
  ASSERT_NO_FATAL_FAILURE(startEngine(dir, e));
  httplib::Client client("127.0.0.1", e.port);
  httplib::Headers token{{"X-Token", e.token}};
  auto byBytes = client.Post("/api/open?name=mod.jar", token, jar, "application/octet-stream");
  ASSERT_TRUE(byBytes);
  EXPECT_EQ(byBytes->status, 200) << byBytes->body;
  auto byPath =
      client.Get("/api/openpath?path=" + httplib::detail::encode_query_param((dir / "mod.jar").string()), token);
  ASSERT_TRUE(byPath);
  EXPECT_EQ(byPath->status, 200) << byPath->body;
  auto dialog = client.Get("/api/openpath", token);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->body, "{\"cancelled\":true}\n");
  const std::string maps = testutil::readFile("/proc/" + std::to_string(e.pid) + "/maps");
  EXPECT_NE(maps.find("libc.so"), std::string::npos) << "no memory map read";
  EXPECT_EQ(windowLibraryLines(maps), "");
  client.stop();
  kill(e.pid, SIGKILL);
  waitpid(e.pid, nullptr, 0);
  fclose(e.out);

  // The loader names every object it maps when asked to.
  pelterra::testing::TempDir out;
  pelterra::testing::Outcome o =
      pelterra::testing::runCaptured(out, "env",
                                     "LD_DEBUG=files " + pelterra::testing::shellQuote(PELTERRA_BINARY) + " catalog " +
                                         pelterra::testing::shellQuote((dir / "mod.jar").string()));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("libc.so"), std::string::npos) << "the loader listed nothing";
  EXPECT_EQ(windowLibraryLines(o.err), "");
}

#ifdef PELTERRA_HAVE_WEBKIT
// The window module sits beside the executable, loads with every symbol
// bound, and hands out a whole desktop.
TEST(WindowLibraries, TheModuleLoadsFromBesideTheExecutable) {
  std::string exe = PELTERRA_BINARY;
  std::string module = exe.substr(0, exe.rfind('/') + 1) + "pelterra-gtk.so";
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto entry = reinterpret_cast<void (*)(pelterra::platform::NativeDesktop*)>(dlsym(handle, "pelterra_gtk_desktop"));
  ASSERT_NE(entry, nullptr);
  pelterra::platform::NativeDesktop native;
  entry(&native);
  EXPECT_NE(native.desktop, nullptr);
  EXPECT_TRUE(native.screenSize && native.openWindow && native.startDialogThread);
  EXPECT_FALSE(native.browserOnly);
}
#endif
