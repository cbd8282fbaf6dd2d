#pragma once
// The MySQL option-file syntax: "[group]" headers, "key=value" or a bare "key" per
// line, "#" and ";" comment lines, "#" comments after unquoted values, values in
// single or double quotes with backslash escapes. Keys are compared with "_" and "-"
// alike, as the MySQL tools do.
#include <map>
#include <string>
#include <string_view>

namespace mysql {

// The options of one group, later lines winning; a bare key has the value "".
// Keys are returned in lower case with "-" for "_".
std::map<std::string, std::string> readOptionGroup(std::string_view text, std::string_view group);

}  // namespace mysql
