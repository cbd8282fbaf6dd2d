#pragma once
// Reading the merge out of the server's general log: which codes were looked up,
// and what was sent for one staged code.
#include <map>
#include <string>
#include <vector>

#include "tests/support/general_log.h"

namespace tariffupdate_test {

using testing_support::LoggedCommand;

// The lookup of one code exactly as it reaches the server.
std::string lookupText(const std::string& code);

// How many lookups were sent, of any code.
std::size_t lookupCount(const std::vector<LoggedCommand>& commands);

// How often each code was looked up.
std::map<std::string, int> lookedUpCodes(const std::vector<LoggedCommand>& commands);

// The writes sent for one named code after its lookup, in order: its insert, and the
// UPDATEs of its rows (told by their code or their id in the WHERE). Lookups go out
// ahead of the writes, so the writes of a code need not follow its lookup directly.
std::vector<std::string> statementsForCode(const std::vector<LoggedCommand>& commands, const std::string& code);

// The insert of a new code exactly as it reaches the server; the values in the
// order of the statement's parameters, written as quoted literals.
std::string newCodeInsertText(const std::vector<std::string>& literals);

// Commands of one kind (e.g. "Query") whose text is exactly the given one.
int countExactly(const std::vector<LoggedCommand>& commands, const std::string& type, const std::string& text);

}  // namespace tariffupdate_test
