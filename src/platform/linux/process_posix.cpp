#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/process.h"

namespace pelterra::platform {
namespace {

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

std::vector<std::string> prepareProcess(int argc, char** argv, bool waitForStop) {
  // Blocked in every thread; waitForStopRequest takes them with sigwait.
  if (waitForStop) {
    sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
  }
  signal(SIGPIPE, SIG_IGN);
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void waitForStopRequest() {
  sigset_t set = stopSignals();
  int sig = 0;
  sigwait(&set, &sig);
}

std::uint64_t currentProcessId() { return static_cast<std::uint64_t>(::getpid()); }

bool processRunning(std::uint64_t pid) {
  // 0 and -1 would ask about process groups, not one process.
  if (pid == 0 || pid > static_cast<std::uint64_t>(INT_MAX)) return false;
  // Signal 0 only checks; a process of another user answers EPERM.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

namespace {

class SpawnedProgram : public StartedProgram {
 public:
  explicit SpawnedProgram(pid_t pid) : pid_(pid) {}
  bool running() override {
    if (ended_) return false;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    ended_ = true;  // reaped, or not ours to wait for any more
    return false;
  }

 private:
  pid_t pid_;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<StartedProgram> startProgram(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return nullptr;
  return std::make_unique<SpawnedProgram>(pid);
}

}  // namespace pelterra::platform
