#include <pthread.h>
#include <signal.h>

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

}  // namespace pelterra::platform
