// The process's own dealings with the system: its arguments, and how it is
// asked to stop. Call prepareProcess() first thing in main, before any thread
// starts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pelterra::platform {

// Readies the process: on Linux blocks SIGINT and SIGTERM in every thread
// that follows (when `waitForStop` will be used) and ignores SIGPIPE; on
// Windows sets binary (\n) standard streams and a console stop handler.
// Returns the command-line arguments after the program name, as UTF-8 text.
std::vector<std::string> prepareProcess(int argc, char** argv, bool waitForStop);

// Blocks until the user or the system asks the process to stop (SIGINT or
// SIGTERM; Ctrl+C, Ctrl+Break, console close, log-off or shutdown).
void waitForStopRequest();

// This process's identifier.
std::uint64_t currentProcessId();

// Whether a process with identifier `pid` is running now (one of another
// user counts). An identifier the system cannot have is not running.
bool processRunning(std::uint64_t pid);

// A program this one started, watched until it ends.
class StartedProgram {
 public:
  virtual ~StartedProgram() = default;
  virtual bool running() = 0;
};

// Starts `program` (a full path) with `args`, each reaching the program as
// one argument whatever it holds. Null when the system cannot start it.
std::unique_ptr<StartedProgram> startProgram(const std::string& program, const std::vector<std::string>& args);

// The command line from which a Windows program's runtime splits back
// `program` and `args` exactly (the rules CommandLineToArgvW follows).
std::string windowsCommandLine(const std::string& program, const std::vector<std::string>& args);

}  // namespace pelterra::platform
