#pragma once
// Text that breaks naive quoting: quotes of both kinds, backslashes, NUL bytes, the
// bytes MySQL escapes, comment and parameter look-alikes, and Windows-1251 bytes.
#include <string>
#include <vector>

#include "rtl/hex_text.h"

namespace mysql_test {

inline const std::vector<std::string>& hostileValues() {
    using namespace std::string_literals;
    static const std::vector<std::string> values = {
        "O'Brien", "say \"hi\"", "back\\slash", "ends in backslash\\", "\\'; drop table t; -- ",
        "nul\0inside"s, "\0"s, "cr\rlf\nctrl-z\x1A", "'' \"\" \\\\", ":tar :: := # -- /* */",
        "\xF2\xE0\xF0\xE8\xF4\xE0 2020", "\x80\x98\xA0\xFF\xC0\xDF", "%_", "", "  trailing  "};
    return values;
}

// Upper-case hexadecimal, as SQL's HEX() writes it.
inline std::string hex(const std::string& bytes) { return rtl::hexText(bytes); }

}  // namespace mysql_test
