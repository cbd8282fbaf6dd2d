#pragma once
// The 2020 tariff list as the INSERT statement that loads it into the staging table.
#include <string_view>

namespace tariffupdate {

// The statement's bytes exactly as they go to the server: the header line, one line per
// code, CR LF between lines, no closing semicolon and no final line break.
std::string_view tarifa2020Statement();

}  // namespace tariffupdate
