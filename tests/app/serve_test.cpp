// Starts the real executable with --serve and talks to it over HTTP.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "test_util.h"

TEST(Serve, EngineAloneAnswersAndStopsOnSigterm) {
  testutil::TempDir dir;
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    setenv("XDG_CONFIG_HOME", dir.str().c_str(), 1);
    execl(PELTERRA_BINARY, PELTERRA_BINARY, "--serve", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  FILE* f = fdopen(out[0], "r");
  char line[512] = {};
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  std::string first = line;
  const std::string prefix = "Pelterra engine: http://127.0.0.1:";
  ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
  int port = std::stoi(first.substr(prefix.size()));
  std::string token = first.substr(first.find("?t=") + 3, 32);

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
