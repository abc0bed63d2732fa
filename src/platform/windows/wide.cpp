/*
 * Converts text between UTF-8 and UTF-16 for the Windows calls and turns system error codes into
 * readable UTF-8 messages. Both conversions measure first and fill second. A failed conversion
 * gives an empty string, the same as empty input.
 */
#include "platform/windows/wide.h"

#include <climits>

namespace pelterra::platform::win {

std::wstring wide(std::string_view utf8) {
  std::wstring out;
  // The API takes the length as an int, and a length of zero counts as a failure there, so both
  // cases end here.
  if (utf8.empty() || utf8.size() > INT_MAX) return out;
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return out;
  out.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string utf8(std::wstring_view utf16) {
  std::string out;
  if (utf16.empty() || utf16.size() > INT_MAX) return out;
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return out;
  out.resize(static_cast<std::size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring widePath(std::string_view utf8Path) {
  std::wstring out = wide(utf8Path);
  for (wchar_t& c : out)
    if (c == L'/') c = L'\\';
  return out;
}

std::string errorText(DWORD code) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, so it must go back through LocalFree. No insert arguments are
  // passed, hence IGNORE_INSERTS.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                           reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  // "Access is denied.\r\n" becomes "Access is denied", so callers can set it inside a sentence.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
    text.pop_back();
  if (text.empty()) return "system error " + std::to_string(code);
  return utf8(text);
}

}  // namespace pelterra::platform::win
