#include "platform/paths.h"
#include "platform/windows/wide.h"

namespace pelterra::platform {
namespace {

std::string env(const wchar_t* name) {
  wchar_t small[512];
  DWORD n = GetEnvironmentVariableW(name, small, 512);
  if (n == 0) return "";
  if (n < 512) return win::utf8(std::wstring_view(small, n));
  std::wstring big(n, L'\0');
  n = GetEnvironmentVariableW(name, big.data(), n);
  big.resize(n);
  return win::utf8(big);
}

}  // namespace

// %USERPROFILE%, as the shell's own folders hang from it.
std::string homeDir() { return env(L"USERPROFILE"); }

// %APPDATA% (the roaming profile), where the game keeps .minecraft too.
std::string userConfigDir() { return env(L"APPDATA"); }

// %APPDATA%\.minecraft\mods, where the game's launcher puts it.
std::string defaultModsDir() {
  std::string base = env(L"APPDATA");
  if (base.empty()) base = homeDir();
  return base + "\\.minecraft\\mods";
}

std::string environment(const char* name) { return env(win::wide(name).c_str()); }

std::string registeredAppPath(const std::string& exe, bool machineWide) {
  const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + win::wide(exe);
  HKEY root = machineWide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  // REG_SZ, or REG_EXPAND_SZ expanded into one.
  DWORD bytes = 0;
  if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) return "";
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &bytes) != ERROR_SUCCESS)
    return "";
  value.resize(wcsnlen(value.c_str(), value.size()));
  return win::utf8(value);
}

}  // namespace pelterra::platform
