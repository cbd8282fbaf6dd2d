#pragma once
// Values and names written into SQL text.
#include <string>
#include <string_view>

namespace mysql {

// A string literal in single quotes. Normally NUL, LF, CR, 0x1A, ", ' and \ are
// written with a backslash and every other byte is kept (Windows-1251 text passes
// unchanged). Under NO_BACKSLASH_ESCAPES a backslash is an ordinary character to the
// server, so only the single quote is escaped, by doubling it.
std::string quoteString(std::string_view value, bool noBackslashEscapes);

// A name in back-quotes, a back-quote inside doubled.
std::string quoteIdentifier(std::string_view name);

// Whether a character set's name, as the server reports it, may be written into a
// statement unquoted (CONVERT(... USING name), CHARACTER SET name): letters,
// digits and underscores only.
bool isCharsetName(std::string_view name);

}  // namespace mysql
