// Small text helpers shared by every module.
#pragma once

#include <string>
#include <string_view>

namespace pelterra {

// The %q form of a message: the text in double quotes, with '"' and '\\'
// preceded by a backslash and control characters written as escapes
// (\n, \t, \r, \a, \b, \f, \v, \xNN; DEL as \x7f). Bytes of 0x80 and above
// are copied as they are.
std::string quote(std::string_view s);

// ASCII-only lower-casing; bytes outside A-Z are copied unchanged.
std::string asciiLower(std::string_view s);

// Equal but for ASCII case; no copies made.
bool equalsNoCase(std::string_view a, std::string_view b);
bool endsWithNoCase(std::string_view s, std::string_view suffix);

// Removes ASCII white space (space, \t, \n, \v, \f, \r) at both ends.
std::string_view trimSpace(std::string_view s);

// "_" becomes a space, words are split at white space and joined by one
// space, and the first byte of each word is upper-cased when it is an ASCII
// letter: "__mr_DRAGON_" gives "Mr DRAGON".
std::string titleCase(std::string_view text);

// Percent-encodes every byte except A-Z, a-z, 0-9, '-', '_' and '.'.
std::string urlEscape(std::string_view text);

}  // namespace pelterra
