// A stand-in for the system's browser in the Windows tests of the studio's
// window: writes the arguments it was started with, one per line in UTF-8,
// to the file PELTERRA_FAKE_BROWSER_LOG names, stays for
// PELTERRA_FAKE_BROWSER_MS milliseconds (2000 when unset), and ends.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::wstring env(const wchar_t* name) {
  wchar_t value[2048];
  DWORD n = GetEnvironmentVariableW(name, value, 2048);
  return n > 0 && n < 2048 ? std::wstring(value, n) : std::wstring();
}

std::string utf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const std::wstring log = env(L"PELTERRA_FAKE_BROWSER_LOG");
  if (argv && !log.empty()) {
    std::string text;
    for (int i = 1; i < argc; ++i) text += utf8(argv[i]) + "\n";
    if (std::FILE* f = _wfopen(log.c_str(), L"wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }
  const std::wstring ms = env(L"PELTERRA_FAKE_BROWSER_MS");
  Sleep(ms.empty() ? 2000 : static_cast<DWORD>(std::wcstoul(ms.c_str(), nullptr, 10)));
  return 0;
}
