/*
 * Reads the built-in 2020 list back out of its loading statement. The statement is split into CRLF
 * lines and the first is skipped as a header. Each other line is parsed by cursor functions that
 * consume a string_view and report failure. The list is parsed once and kept.
 */
#include "tariffupdate/ListEntries.h"

#include <string_view>

#include "rtl/exception.h"
#include "tariffupdate/resource/tarifa2020.h"

namespace tariffupdate {
namespace {

// Reads a quoted value: the list's codes and units hold no quotes or backslashes.
bool quoted(std::string_view& rest, std::string& value) {
    if (rest.empty() || rest.front() != '\'') return false;
    const auto end = rest.find('\'', 1);
    if (end == std::string_view::npos) return false;
    value.assign(rest.substr(1, end - 1));
    rest.remove_prefix(end + 1);
    return true;
}

// The terminator stays in rest for the caller to skip; the value must be non-empty and hold only
// digits and dots, so "5" and "0.25" pass and "-1" fails.
bool bare(std::string_view& rest, std::string& value, char terminator) {
    const auto end = rest.find(terminator);
    if (end == 0 || end == std::string_view::npos) return false;
    value.assign(rest.substr(0, end));
    rest.remove_prefix(end);
    return value.find_first_not_of("0123456789.") == std::string::npos;
}

bool skip(std::string_view& rest, char c) {
    if (rest.empty() || rest.front() != c) return false;
    rest.remove_prefix(1);
    return true;
}

// ('0101210000','PCS',0,5) with an optional "," after it.
bool parseLine(std::string_view line, ListEntry& entry) {
    std::string_view rest = line;
    // The first step that fails ends the chain, and the caller throws.
    if (!(skip(rest, '(') && quoted(rest, entry.code) && skip(rest, ',') && quoted(rest, entry.unit) &&
          skip(rest, ',') && bare(rest, entry.rate, ',') && skip(rest, ',') && bare(rest, entry.vat, ')') &&
          skip(rest, ')'))) {
        return false;
    }
    // Only nothing or one comma may follow ")".
    return rest.empty() || rest == ",";
}

}  // namespace

std::vector<ListEntry> parseListStatement(std::string_view statement) {
    std::vector<ListEntry> entries;
    bool header = true;
    while (!statement.empty()) {
        const auto end = statement.find("\r\n");
        const std::string_view line = statement.substr(0, end);
        // A trailing CRLF ends the loop without an empty line.
        statement.remove_prefix(end == std::string_view::npos ? statement.size() : end + 2);
        if (header) {
            header = false;
            continue;
        }
        ListEntry entry;
        if (!parseLine(line, entry)) {
            throw rtl::Exception("The built-in 2020 list has a line that cannot be read: " + std::string(line));
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

const std::vector<ListEntry>& builtInList() {
    // Parsed on the first call; if parsing throws, the next call parses again.
    static const std::vector<ListEntry> entries = parseListStatement(tarifa2020Statement());
    return entries;
}

}  // namespace tariffupdate
