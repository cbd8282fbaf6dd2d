#pragma once
// How the components' SQL texts reach the server.
#include <string>
#include <vector>

namespace mysql {

// The lines joined with CR LF, then trailing blanks and line breaks removed.
std::string joinSqlLines(const std::vector<std::string>& lines);

}  // namespace mysql
