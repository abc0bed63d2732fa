// Programs started and watched, the command line a Windows program splits
// back into its arguments, and App Paths entries of the registry.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/windows/wide.h"
#endif

namespace pelterra::platform {
namespace {

using namespace std::chrono_literals;

// Each row feeds two tests: `line` is the exact text expected for `args`, and on Windows `args` is
// also what the system must split back out of it.
struct LineCase {
  const char* what;
  std::vector<std::string> args;
  const char* line;
};
// Backslashes are doubled only where a quote follows. In `a\\"b` the two become four and the quote
// gains one of its own, so five stand before it. `C:\My Files\` has a space, so it is quoted and
// its last backslash doubled, or that would escape the closing quote; `C:\a\b\` needs no quotes
// and stays as it is. An empty argument must be written as "" or it would vanish.
const LineCase kLines[] = {
    {"plain words", {"--no-first-run", "a"}, R"("C:\Apps\b.exe" --no-first-run a)"},
    {"a space",
     {R"(--user-data-dir=C:\Users\Ana Lu\Pelterra)"},
     R"("C:\Apps\b.exe" "--user-data-dir=C:\Users\Ana Lu\Pelterra")"},
    {"empty", {""}, R"("C:\Apps\b.exe" "")"},
    {"a quote", {R"(say "hi")"}, R"("C:\Apps\b.exe" "say \"hi\"")"},
    {"backslashes before a quote", {R"(a\\"b)"}, R"("C:\Apps\b.exe" "a\\\\\"b")"},
    {"a trailing backslash inside quotes", {R"(C:\My Files\)"}, R"("C:\Apps\b.exe" "C:\My Files\\")"},
    {"backslashes alone stay", {R"(C:\a\b\)"}, R"("C:\Apps\b.exe" C:\a\b\)"},
    {"an address with & and ?",
     {"--app=http://127.0.0.1:5/?launch=x&open=C:\\m y.jar"},
     R"("C:\Apps\b.exe" "--app=http://127.0.0.1:5/?launch=x&open=C:\m y.jar")"},
    {"outside ASCII", {"Grüße ü.jar"}, R"("C:\Apps\b.exe" "Grüße ü.jar")"},
};

TEST(WindowsCommandLine, Table) {
  for (const LineCase& c : kLines) EXPECT_EQ(windowsCommandLine("C:\\Apps\\b.exe", c.args), c.line) << c.what;
}

#ifdef _WIN32
// The system's own splitter gives back every argument as it was.
TEST(WindowsCommandLine, TheSystemSplitsItBack) {
  for (const LineCase& c : kLines) {
    int n = 0;
    LPWSTR* argv = CommandLineToArgvW(win::wide(windowsCommandLine("C:\\Apps\\b.exe", c.args)).c_str(), &n);
    ASSERT_NE(argv, nullptr) << c.what;
    std::vector<std::string> got;
    // argv[0] is the program's path, so the arguments start at 1. They are converted before
    // LocalFree releases the array.
    for (int i = 1; i < n; ++i) got.push_back(win::utf8(argv[i]));
    LocalFree(argv);
    EXPECT_EQ(got, c.args) << c.what;
  }
}

TEST(RegisteredAppPath, TheUsersEntryIsRead) {
  const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pelterra-test-browser.exe";
  const std::wstring value = L"C:\\Program Files\\Br\u00f6wser\\pelterra-test-browser.exe";
  // The null value name selects the key's default value. The byte count includes the ending null
  // character, as REG_SZ data must.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, REG_SZ, value.c_str(),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  EXPECT_EQ(registeredAppPath("pelterra-test-browser.exe", false), win::utf8(value));
  EXPECT_EQ(registeredAppPath("pelterra-test-browser.exe", true), "");
  // The checks above are EXPECT, not ASSERT, so the key is deleted even when one of them fails.
  // The last check then reads a missing key.
  RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
  EXPECT_EQ(registeredAppPath("pelterra-test-browser.exe", false), "");
}
#endif

// Waits, at most a minute, for `program` to end.
bool endsWithin(StartedProgram& program) {
  for (int i = 0; i < 600; ++i) {
    if (!program.running()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

TEST(StartProgram, RunsUntilItEnds) {
#ifdef _WIN32
  const std::string shell = environment("ComSpec");
  ASSERT_FALSE(shell.empty());
  auto quick = startProgram(shell, {"/c", "exit 3"});
  // Three pings go out about a second apart, so this runs for some two seconds, like `sleep 2`
  // below.
  auto slow = startProgram(shell, {"/c", "ping -n 3 127.0.0.1 >NUL"});
#else
  auto quick = startProgram("/bin/sh", {"-c", "exit 3"});
  auto slow = startProgram("/bin/sh", {"-c", "sleep 2"});
#endif
  ASSERT_TRUE(quick);
  ASSERT_TRUE(slow);
  EXPECT_TRUE(endsWithin(*quick));
  EXPECT_FALSE(quick->running()) << "stays ended";
  // This holds as long as `quick` ends well within the two seconds that `slow` takes, so `quick`
  // must be waited for first.
  EXPECT_TRUE(slow->running());
  EXPECT_TRUE(endsWithin(*slow));
  EXPECT_EQ(startProgram("/no/such/program", {}), nullptr);
}

}  // namespace
}  // namespace pelterra::platform
