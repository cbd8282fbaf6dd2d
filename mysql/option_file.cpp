/*
 * Reads the options of one named group from option-file text in [group] and key=value lines. Lines
 * are trimmed, comment and ! lines skipped, and keys lowercased with underscores turned into
 * hyphens, so max_allowed_packet and Max-Allowed-Packet land on one key. A later line for the same
 * key overwrites an earlier one, and a group's name may appear in several headers, each section
 * read. A value is unquoted and unescaped, or cut at an unquoted #.
 */
#include "mysql/option_file.h"

#include <algorithm>

#include "mysql/sql_text.h"

namespace mysql {

namespace {

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    // An all-blank string becomes empty, not a one-space remainder.
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::string normalizedKey(std::string_view key) {
    std::string normal = lowerAscii(trim(key));
    std::replace(normal.begin(), normal.end(), '_', '-');
    return normal;
}

char unescaped(char c) {
    switch (c) {
    case 'b': return '\b';
    case 't': return '\t';
    case 'n': return '\n';
    case 'r': return '\r';
    case 's': return ' ';
    default: return c;
    }
}

// A quoted value ends at its closing quote; what follows (a comment) is ignored.
std::string quotedValue(std::string_view value) {
    const char quote = value.front();
    std::string text;
    // Without a closing quote the value runs to the end of the line.
    for (std::size_t i = 1; i < value.size() && value[i] != quote; ++i) {
        // A backslash that is the last character has nothing to escape and is kept.
        if (value[i] == '\\' && i + 1 < value.size()) {
            text += unescaped(value[++i]);
        } else {
            text += value[i];
        }
    }
    return text;
}

std::string optionValue(std::string_view value) {
    value = trim(value);
    if (!value.empty() && (value.front() == '"' || value.front() == '\'')) return quotedValue(value);
    const auto comment = value.find('#');
    // Example: abc # note becomes "abc".
    if (comment != std::string_view::npos) value = trim(value.substr(0, comment));
    return std::string(value);
}

}  // namespace

std::map<std::string, std::string> readOptionGroup(std::string_view text, std::string_view group) {
    std::map<std::string, std::string> options;
    bool inGroup = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '!') continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            // Every header decides anew; one without ']' or naming another group ends the current
            // section.
            inGroup = close != std::string_view::npos && equalsIgnoringCase(trim(line.substr(1, close - 1)), group);
            continue;
        }
        if (!inGroup) continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            // A key without '=' is stored with an empty value.
            options[normalizedKey(line)] = "";
        } else {
            options[normalizedKey(line.substr(0, equals))] = optionValue(line.substr(equals + 1));
        }
    }
    return options;
}

}  // namespace mysql
