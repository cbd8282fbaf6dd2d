/*
 * Turns what the server's process list and lock tables say into one line with control characters
 * escaped, and reads from a statement which tables it names. waitText picks one case in a fixed
 * order (row lock, disk, table, anything else) and adds the table and holders through tableText
 * and holdersText. tablesNamed runs a small tokenizer (tokens, namePart, skipLiteral) and keeps
 * the name after each keyword that introduces a table. possibleHolders uses tablesNamed to pick
 * other connections by shared database or named table. Nothing is kept between calls.
 */
#include "live/wait_text.h"

#include <algorithm>
#include <array>

#include "rtl/ascii_case.h"
#include "rtl/control_text.h"

namespace live {
namespace {

// A holder's statement is cut to this many characters: the line has other things to say.
constexpr std::size_t kStatementShown = 60;

// 7 gives "7 s"; it is used both for the time waited and for a process row's TIME.
std::string seconds(std::int64_t count) { return std::to_string(count) + " s"; }

// The size check comes first, so substr never cuts a text shorter than the prefix.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && rtl::equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Both sides are lowered, so "Disk" in a state matches "disk".
bool containsIgnoringCase(std::string_view text, std::string_view part) {
    return rtl::lowerAscii(text).find(rtl::lowerAscii(part)) != std::string::npos;
}

// Only these four count as blanks; other control characters stay in the text and are escaped later
// by rtl::escapedControls.
bool isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

// A statement of several lines as one: blanks and line breaks become one space.
std::string shortStatement(std::string_view info) {
    // A space is added only after some text and only once, so leading blanks vanish and "SELECT\n
    // *" becomes "SELECT *".
    std::string text;
    for (char ch : info) {
        if (!isBlank(ch)) {
            text += ch;
        } else if (!text.empty() && text.back() != ' ') {
            text += ' ';
        }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // A statement of 61 or more characters keeps its first 60 and gains "...", 63 characters in
    // all.
    if (text.size() > kStatementShown) text = text.substr(0, kStatementShown) + "...";
    return text;
}

// The server lists a TCP client as "host:port"; the port says nothing to the reader.
std::string hostWithoutPort(const std::string& host) {
    const std::size_t colon = host.find(':');
    if (colon == std::string::npos || host.find(':', colon + 1) != std::string::npos) return host;  // IPv6
    const std::string_view port = std::string_view(host).substr(colon + 1);
    // "db:abc" and "db:" keep their colon, because the port must be one or more digits.
    const bool digits = !port.empty() && std::all_of(port.begin(), port.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    return digits ? host.substr(0, colon) : host;
}

// With no visible row only "connection 12" is shown; otherwise, e.g. "connection 12 app@localhost,
// Sleep 40 s: SELECT ...", and the statement part is left out when info is blank.
std::string holderText(const LockHolder& holder) {
    std::string text = "connection " + std::to_string(holder.id);
    if (!holder.process) return text;
    const ProcessRow& row = *holder.process;
    text += " " + row.user + "@" + hostWithoutPort(row.host) + ", " + row.command + " " + seconds(row.seconds);
    if (const std::string statement = shortStatement(row.info); !statement.empty()) text += ": " + statement;
    return text;
}

std::string holdersText(const WaitReading& reading) {
    if (reading.holders.empty()) return {};
    std::string text = reading.holdersKnown ? "; held by " : "; possibly held by ";
    text += holderText(reading.holders.front());
    // Only the first holder, the longest-running, is spelled out: three holders give "...; held by
    // connection 12 ... and 2 more".
    if (reading.holders.size() > 1) text += " and " + std::to_string(reading.holders.size() - 1) + " more";
    return text;
}

std::string tableText(const WaitReading& reading) { return reading.table.empty() ? "" : " (" + reading.table + ")"; }


// What the server says the connection does: its state, else its command.
std::string activity(const ProcessRow& own) {
    // Progress is truncated toward zero, so 42.7 shows "42%"; zero or less adds nothing.
    std::string text = !own.state.empty() ? own.state : own.command;
    if (own.progress > 0) text += " " + std::to_string(static_cast<int>(own.progress)) + "%";
    return text;
}

// The statement read as a reading aid: names (plain, quoted in backticks, qualified
// with a dot), commas, and anything else; literals are skipped.
struct Token {
    // Only Name tokens carry text; a literal or any single other character is an Other with empty
    // text.
    enum class Kind { Name, Comma, Other } kind;
    std::string text;    // a name as written, qualified "schema.table"
    bool quoted = false; // a name in backticks is never a keyword
};

// Bytes from 0x80 up count as name characters, so multibyte letters stay inside a name.
bool isNameCharacter(char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
           ch == '$' || byte >= 0x80;
}

// One name part at `at`, plain or in backticks; empty when there is none.
std::string namePart(std::string_view sql, std::size_t& at, bool& quoted) {
    // A doubled backtick inside backticks is one backtick (`a``b` gives a`b), and an unclosed
    // backtick takes the rest of the text. quoted is only ever set, never cleared, so one quoted
    // part marks a whole qualified name.
    std::string part;
    if (at < sql.size() && sql[at] == '`') {
        quoted = true;
        for (++at; at < sql.size(); ++at) {
            if (sql[at] == '`') {
                if (at + 1 < sql.size() && sql[at + 1] == '`') {
                    part += '`';
                    ++at;
                    continue;
                }
                ++at;
                break;
            }
            part += sql[at];
        }
        return part;
    }
    while (at < sql.size() && isNameCharacter(sql[at])) part += sql[at++];
    return part;
}

// Expects at on the opening quote. A backslash skips the next character, a doubled quote stays
// inside, and an unclosed literal runs to the end.
void skipLiteral(std::string_view sql, std::size_t& at) {
    const char quote = sql[at++];
    while (at < sql.size()) {
        const char ch = sql[at++];
        if (ch == '\\') {
            ++at;
        } else if (ch == quote) {
            if (at < sql.size() && sql[at] == quote) {
                ++at;
                continue;
            }
            return;
        }
    }
}

std::vector<Token> tokens(std::string_view sql) {
    std::vector<Token> found;
    std::size_t at = 0;
    while (at < sql.size()) {
        const char ch = sql[at];
        if (isBlank(ch)) {
            ++at;
        } else if (ch == '\'' || ch == '"') {
            skipLiteral(sql, at);
            // Each literal becomes one Other token, so 'FROM x' inside a string never introduces a
            // table.
            found.push_back({Token::Kind::Other, {}});
        } else if (ch == ',') {
            ++at;
            found.push_back({Token::Kind::Comma, {}});
        } else if (ch == '`' || isNameCharacter(ch)) {
            bool quoted = false;
            std::string name = namePart(sql, at, quoted);
            // The dot joins only when a name starts right after it: `baza`.tarifi becomes
            // "baza.tarifi", while a trailing "a." leaves the dot as an Other.
            while (at + 1 < sql.size() && sql[at] == '.' && (sql[at + 1] == '`' || isNameCharacter(sql[at + 1]))) {
                ++at;
                name += "." + namePart(sql, at, quoted);
            }
            found.push_back({Token::Kind::Name, std::move(name), quoted});
        } else {
            ++at;
            found.push_back({Token::Kind::Other, {}});
        }
    }
    return found;
}

bool isKeyword(const Token& token, std::string_view keyword) {
    // A quoted `from` is a name, never the keyword.
    return token.kind == Token::Kind::Name && !token.quoted && rtl::equalsIgnoringCase(token.text, keyword);
}

bool introducesTable(const Token& token) {
    // TABLE covers ALTER TABLE, CREATE TABLE, DROP TABLE and the like; TABLES covers LOCK TABLES.
    static constexpr std::array<std::string_view, 6> kBefore{"TABLE", "TABLES", "INTO", "UPDATE", "FROM", "JOIN"};
    return std::any_of(kBefore.begin(), kBefore.end(), [&](std::string_view keyword) { return isKeyword(token, keyword); });
}

// An exact match; both lists hold lower-case "schema.table" as tablesNamed builds them.
bool namesAny(const std::vector<std::string>& named, const std::vector<std::string>& tables) {
    return std::any_of(named.begin(), named.end(), [&](const std::string& table) {
        return std::find(tables.begin(), tables.end(), table) != tables.end();
    });
}

bool isServerThread(const ProcessRow& row) {
    static constexpr std::array<std::string_view, 7> kCommands{"Daemon",       "Binlog Dump", "Binlog Dump GTID",
                                                               "Slave_IO",     "Slave_SQL",   "Slave_worker",
                                                               "Killed"};
    // Rows of these users or commands are never offered as holders, nor is a connection already
    // being killed.
    return row.user == "system user" || row.user == "event_scheduler" ||
           std::find(kCommands.begin(), kCommands.end(), row.command) != kCommands.end();
}

}  // namespace

// Matches "Waiting for table metadata lock" and "Waiting for table flush", in any case.
bool waitsForTable(std::string_view state) { return startsWithIgnoringCase(state, "Waiting for table"); }

// Matches anywhere in the state, so any state that mentions disk counts.
bool waitsForDisk(std::string_view state) {
    return containsIgnoringCase(state, "free space") || containsIgnoringCase(state, "disk");
}

std::string leftWaitingForDiskText(const ProcessRow& own) {
    return rtl::escapedControls(
        "the statement of connection " + std::to_string(own.id) + " still waits on the server for free disk space (" +
        own.state + "): it was left to finish there, since ending a write midway can damage a table without "
        "transactions; once it has ended and the disk has room, a new start finishes the job");
}

std::string waitText(std::chrono::seconds waited, const WaitReading& reading) {
    std::string text = "waiting " + seconds(waited.count());
    // With nothing read, 3 seconds gives "waiting 3 s for the server's answer".
    if (!reading.own) return rtl::escapedControls(text + " for the server's answer");
    const ProcessRow& own = *reading.own;
    // A row-lock reading is shown as such whatever the state says, and a disk wait is tested
    // before a table wait.
    if (reading.rowLock) {
        text += ": waiting for a row lock" + tableText(reading) + holdersText(reading);
    } else if (waitsForDisk(own.state)) {
        text += ": the server waits for free disk space (" + own.state + ")";
    } else if (waitsForTable(own.state)) {
        text += ": " + own.state + tableText(reading) + holdersText(reading);
    } else {
        text += ": " + activity(own);
    }
    return rtl::escapedControls(text);
}

std::string lockPauseText(std::string_view what, std::chrono::seconds waited, int tries) {
    return "waited " + seconds(waited.count()) + " in all for " + std::string(what) + ", " + std::to_string(tries) +
           (tries == 1 ? " try" : " tries") + "; trying again";
}

// Example: "SELECT * FROM a, b" with schema s gives only s.a, because a comma clears tableNext
// outside LOCK; "LOCK TABLES a READ, b WRITE" gives s.a and s.b.
std::vector<std::string> tablesNamed(std::string_view sql, std::string_view defaultSchema) {
    const std::vector<Token> all = tokens(sql);
    const bool lockStatement = !all.empty() && isKeyword(all.front(), "LOCK");
    std::vector<std::string> tables;
    bool tableNext = false;
    for (const Token& token : all) {
        if (introducesTable(token)) {
            tableNext = true;
        } else if (tableNext && (isKeyword(token, "IF") || isKeyword(token, "NOT") || isKeyword(token, "EXISTS"))) {
            continue;
        } else if (tableNext && token.kind == Token::Kind::Name) {
            std::string table = rtl::lowerAscii(token.text);
            // A name stays unqualified when defaultSchema is empty.
            if (table.find('.') == std::string::npos && !defaultSchema.empty()) {
                table = rtl::lowerAscii(defaultSchema) + "." + table;
            }
            // Duplicates are dropped and the first-seen order is kept.
            if (std::find(tables.begin(), tables.end(), table) == tables.end()) tables.push_back(std::move(table));
            tableNext = false;
        } else {
            // LOCK TABLES a READ, b WRITE: each table of the list follows a comma.
            tableNext = lockStatement && token.kind == Token::Kind::Comma;
        }
    }
    return tables;
}

std::vector<LockHolder> possibleHolders(const std::vector<ProcessRow>& processes, const ProcessRow& own,
                                        const std::vector<std::string>& tables, std::uint64_t watcherId) {
    std::vector<LockHolder> holders;
    for (const ProcessRow& row : processes) {
        // Neither the watched connection nor the watch's own connection can be a holder.
        if (row.id == own.id || row.id == watcherId || isServerThread(row)) continue;
        if (startsWithIgnoringCase(row.state, "Waiting for")) continue;  // queued, maybe behind the watched one
        // An empty own.db never matches, even against rows that have no database either.
        const bool sameDatabase = !own.db.empty() && rtl::equalsIgnoringCase(row.db, own.db);
        if (sameDatabase || namesAny(tablesNamed(row.info, row.db), tables)) holders.push_back({row.id, row});
    }
    // Every holder here carries its row, which the comparator reads; the stable sort keeps
    // process-list order among equal times.
    std::stable_sort(holders.begin(), holders.end(), [](const LockHolder& a, const LockHolder& b) {
        return a.process->seconds > b.process->seconds;
    });
    return holders;
}

}  // namespace live
