#pragma once
// ASCII lower case, for names MySQL and the option files compare case-insensitively
// (columns, parameters, option groups and keys). Bytes outside ASCII stay as they are.
#include <string>
#include <string_view>

namespace rtl {

std::string lowerAscii(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace rtl
