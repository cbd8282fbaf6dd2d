/*
 * Escapes values and names for writing into SQL text, with one routine for string literals, one
 * for back-quoted identifiers and one check that a character set name is plain.
 */
#include "mysql/literal.h"

namespace mysql {

namespace {

// The letter written after the backslash for a byte that needs escaping, or 0.
char escapeLetter(char c) {
    switch (c) {
    case '\0': return '0';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\x1A': return 'Z';
    case '"': return '"';
    case '\'': return '\'';
    case '\\': return '\\';
    default: return 0;
    }
}

}  // namespace

std::string quoteString(std::string_view value, bool noBackslashEscapes) {
    std::string literal;
    literal.reserve(value.size() + 2);
    literal += '\'';
    for (char c : value) {
        // Under NO_BACKSLASH_ESCAPES only a single quote is doubled: it's -> 'it''s'.
        if (noBackslashEscapes) {
            if (c == '\'') literal += '\'';
            literal += c;
        } else if (const char letter = escapeLetter(c)) {
            literal += '\\';
            literal += letter;
        } else {
            literal += c;
        }
    }
    literal += '\'';
    return literal;
}

std::string quoteIdentifier(std::string_view name) {
    std::string quoted = "`";
    for (char c : name) {
        // a`b -> `a``b`.
        if (c == '`') quoted += '`';
        quoted += c;
    }
    quoted += '`';
    return quoted;
}

bool isCharsetName(std::string_view name) {
    if (name.empty()) return false;
    for (const char ch : name) {
        // ASCII letters only; an empty name was already refused above.
        const bool letterOrDigit = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
        if (!letterOrDigit && ch != '_') return false;
    }
    return true;
}

}  // namespace mysql
