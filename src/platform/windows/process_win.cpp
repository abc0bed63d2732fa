#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "platform/process.h"
#include "platform/windows/wide.h"

namespace pelterra::platform {
namespace {

HANDLE stopEvent = nullptr;

BOOL WINAPI onConsoleEvent(DWORD) {
  // Every console event (Ctrl+C, Ctrl+Break, close, log-off, shutdown) asks
  // for a stop. Without a waiter the process ends here; with one, the waiter
  // ends it, and this handler must not return first, since for a close the
  // system ends the process as soon as it does.
  if (!stopEvent) std::_Exit(0);
  SetEvent(stopEvent);
  Sleep(INFINITE);
  return TRUE;
}

// The windowed build (pelterra.exe) starts with no console. Run from a
// console without redirection, it writes to that console all the same (the
// console build, pelterra.com, is the one a prompt waits for). Double-clicked,
// its parent has no console and nothing changes.
void useParentConsoleWhenWindowed() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  std::FILE* ignored = nullptr;
  ignored = std::freopen("CONOUT$", "w", stdout);
  ignored = std::freopen("CONOUT$", "w", stderr);
  (void)ignored;
}

}  // namespace

std::vector<std::string> prepareProcess(int, char**, bool waitForStop) {
  useParentConsoleWhenWindowed();
  // "\n" line ends from every command, as on Linux.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (waitForStop) stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  // The arguments as typed, in UTF-16: the narrow argv holds them in the
  // ANSI code page, which cannot hold every name.
  std::vector<std::string> args;
  int n = 0;
  if (wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &n)) {
    for (int i = 1; i < n; ++i) args.push_back(win::utf8(wargv[i]));
    LocalFree(wargv);
  }
  return args;
}

void waitForStopRequest() {
  if (!stopEvent) stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  WaitForSingleObject(stopEvent, INFINITE);
}

std::uint64_t currentProcessId() { return GetCurrentProcessId(); }

bool processRunning(std::uint64_t pid) {
  if (pid == 0 || pid > 0xffffffffu) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // A process the user may not query is still running.
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  // A handle can outlive its process: only one without an exit code runs.
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

namespace {

class WinProgram : public StartedProgram {
 public:
  explicit WinProgram(HANDLE process) : process_(process) {}
  ~WinProgram() override { CloseHandle(process_); }
  WinProgram(const WinProgram&) = delete;
  WinProgram& operator=(const WinProgram&) = delete;
  bool running() override { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

 private:
  HANDLE process_;
};

}  // namespace

std::unique_ptr<StartedProgram> startProgram(const std::string& program, const std::vector<std::string>& args) {
  std::wstring path = win::widePath(program);
  std::wstring line = win::wide(windowsCommandLine(program, args));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return nullptr;
  CloseHandle(pi.hThread);
  return std::make_unique<WinProgram>(pi.hProcess);
}

}  // namespace pelterra::platform
