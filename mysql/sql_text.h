#pragma once
// How the components' SQL texts reach the server.
#include <string>
#include <string_view>
#include <vector>

namespace mysql {

// The lines joined with CR LF, then trailing blanks and line breaks removed.
std::string joinSqlLines(const std::vector<std::string>& lines);

// ASCII lower case, for names MySQL compares case-insensitively (columns, parameters).
std::string lowerAscii(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace mysql
