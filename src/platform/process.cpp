#include "platform/process.h"

namespace pelterra::platform {
namespace {

// One argument as the runtime's splitter reads it back: quoted when empty or
// holding a space, tab or quote; inside quotes, a quote is escaped with a
// backslash and the backslashes before a quote (or the closing quote) are
// doubled. Backslashes elsewhere stand for themselves.
void appendArgument(std::string& out, const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    out += arg;
    return;
  }
  out += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
}

}  // namespace

std::string windowsCommandLine(const std::string& program, const std::vector<std::string>& args) {
  // The program's own name is read up to the next quote, with no escapes:
  // always quoted, it may hold spaces but never a quote (no Windows path does).
  std::string out = "\"" + program + "\"";
  for (const std::string& arg : args) {
    out += ' ';
    appendArgument(out, arg);
  }
  return out;
}

}  // namespace pelterra::platform
