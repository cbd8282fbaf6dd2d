/*
 * Reads the merge back out of a general-log command list. A lookup is any text query or prepared
 * execution that starts with the shared lookup prefix, and its code is whatever follows that
 * prefix. statementsForCode ignores commands until it sees the given code's lookup. After that it
 * collects text queries that insert that code, or that UPDATE a row named by the code or by one of
 * that code's story-row ids.
 */
#include "tests/tariffupdate/merge_log.h"

#include "tests/support/statement_texts.h"
#include "tests/support/tarifi_fixture.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support

namespace {

// lookupText builds on this same prefix, so texts it makes are matched by isLookup.
const std::string& kLookupStart = statement_texts::tariffupdate::kLookupStart;

// A lookup goes as a text query or as an execution of its prepared form, which the
// log shows with the parameter written in as the text would have it.
bool isLookup(const LoggedCommand& command) {
    return (command.type == "Query" || command.type == "Execute") &&
           command.argument.compare(0, kLookupStart.size(), kLookupStart) == 0;
}

// Drops the closing quote, so a lookup ending in 0101210000' yields 0101210000; an argument
// already without it is kept whole.
std::string lookedUpCode(const LoggedCommand& command) {
    std::string code = command.argument.substr(kLookupStart.size());
    if (!code.empty() && code.back() == '\'') code.pop_back();
    return code;
}

}  // namespace

std::string lookupText(const std::string& code) { return kLookupStart + code + "'"; }

std::size_t lookupCount(const std::vector<LoggedCommand>& commands) {
    std::size_t count = 0;
    for (const LoggedCommand& command : commands) count += isLookup(command) ? 1 : 0;
    return count;
}

std::map<std::string, int> lookedUpCodes(const std::vector<LoggedCommand>& commands) {
    std::map<std::string, int> codes;
    for (const LoggedCommand& command : commands) {
        if (isLookup(command)) ++codes[lookedUpCode(command)];
    }
    return codes;
}

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Whether an UPDATE's WHERE names one of the rows: by its code, or by its id as the
// whole value compared.
bool updatesRowOf(const std::string& statement, const std::string& code, const std::vector<int>& ids) {
    const std::size_t where = statement.find(" WHERE ");
    if (statement.rfind("UPDATE ", 0) != 0 || where == std::string::npos) return false;
    // The appended space means `id`=12 followed by a space matches only id 12, and never the start
    // of `id`=123, even at the very end of the statement.
    const std::string condition = statement.substr(where) + " ";
    if (contains(condition, "`tarifa`='" + code + "'")) return true;
    for (int id : ids) {
        if (contains(condition, "`id`=" + std::to_string(id) + " ")) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> statementsForCode(const std::vector<LoggedCommand>& commands, const std::string& code) {
    std::vector<int> ids;
    for (const TarifiRow& row : storyRows()) {
        if (row.code == code) ids.push_back(row.id);
    }
    std::vector<std::string> statements;
    bool lookedUp = false;
    for (const LoggedCommand& command : commands) {
        if (isLookup(command)) {
            // Once the code's lookup is seen this stays true, so writes sent before it are never
            // counted.
            lookedUp = lookedUp || command.argument == lookupText(code);
            continue;
        }
        // Writes sent as Execute are skipped; only text queries are matched.
        if (!lookedUp || command.type != "Query") continue;
        const std::string& sql = command.argument;
        const bool insertOfCode = sql.rfind("insert into tarifi", 0) == 0 && contains(sql, "'" + code + "'");
        if (insertOfCode || updatesRowOf(sql, code, ids)) statements.push_back(sql);
    }
    return statements;
}

std::string newCodeInsertText(const std::vector<std::string>& literals) {
    std::string values;
    for (const std::string& literal : literals) values += literal + ", ";
    // The line breaks are \r\n and must match the logged text byte for byte. The nine literals
    // fill tar1 through ddv, then y2006 to y2019 get 0 and y2020 gets 1.
    return "insert into tarifi\r\n"
           "(tar1, tar2, tar3, tar4, opis, stapka, em, tarifa, ddv, y2006, y2007, y2008, y2009, y2010, "
           "y2011, y2012, y2013, y2014, \r\n"
           "y2015, y2016, y2017, y2018, y2019, y2020, vaziod, vazido)\r\n"
           "values (" + values + "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, '2020-01-01', '2020-12-31')";
}

// Counts only whole-text equality, so a statement that merely starts with the text is not counted.
int countExactly(const std::vector<LoggedCommand>& commands, const std::string& type, const std::string& text) {
    int count = 0;
    for (const LoggedCommand& command : commands) {
        if (command.type == type && command.argument == text) ++count;
    }
    return count;
}

}  // namespace tariffupdate_test
