#pragma once
// Finds the parameter marks of an SQL text: a colon directly followed by a name or a
// number. Colons inside quoted strings, back-quoted names and comments are text, and
// so are "::", ":=" and a colon followed by anything that is no name character.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mysql {

struct ParamMark {
    std::size_t offset = 0;  // of the colon
    std::size_t length = 0;  // colon and name
    std::string name;
};

// noBackslashEscapes: a backslash inside a quoted string is an ordinary character,
// so the scan ends such a string where the server ends it.
std::vector<ParamMark> findParameterMarks(std::string_view sql, bool noBackslashEscapes = false);

}  // namespace mysql
